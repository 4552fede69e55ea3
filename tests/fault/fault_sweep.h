// Runs a program once for every file change it makes, first stopping it right
// after that change (DOS_FAULT=stop:K) and then making that change fail with
// each error the seam knows (DOS_FAULT=fail:K:ERRNO), each time in a fresh
// sandbox, and hands every outcome to the test's checks.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/sandbox.h"

namespace fault {

// Exit status of a process the seam stopped (common/fault_seam.h).
constexpr int kStopped = 99;

inline const std::vector<std::string> kErrors = {"ENOSPC", "EIO", "EACCES"};

// Every file below a directory of the sandbox (relative name -> bytes).
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const e2e::Sandbox& box, const std::string& directory = ".");

// The files of `after` that differ from `before` or are new, and the files of
// `before` that are gone, as one readable text (empty when equal).
std::string difference(const Snapshot& before, const Snapshot& after);

struct Outcome {
  std::string plan;   // the DOS_FAULT value, for messages
  std::size_t k = 0;  // the change it aims at
  e2e::RunResult result;
  const e2e::Sandbox* box = nullptr;
};

struct Sweep {
  std::string program;
  e2e::RunOptions options;                           // DOS_FAULT is added to its environment
  std::function<void(const e2e::Sandbox&)> prepare;  // writes the inputs
  // Completes the options for a sandbox (for settings that name its paths).
  std::function<void(const e2e::Sandbox&, e2e::RunOptions&)> options_for;
  std::size_t max_changes = 2000;  // a run making more fails the test
};

// The number of file changes a run without faults makes: the first K at which
// stop:K lets the program finish, less one. Fails the test (and gives 0) when
// the program never finishes within max_changes.
std::size_t count_changes(const Sweep& sweep);

// Runs the program under stop:K for K = 1..changes, then under fail:K:E for
// every K and every error, calling `check` after each run.
void run_all(const Sweep& sweep, std::size_t changes, const std::function<void(const Outcome&)>& check_stop,
             const std::function<void(const Outcome&)>& check_fail);

// Runs the program with its K-th sync failing (DOS_FAULT=fsync:K:ERRNO, EIO
// and ENOSPC) for K = 1, 2, ..., each time in a fresh sandbox, calling `check`
// after each run, until a run ends with 0: K is then past the last sync. The
// next few K must end with 0 too (a sync failure the program let pass would
// show as a 0 before a failure). Gives the number of syncs found.
std::size_t run_sync_failures(const Sweep& sweep, const std::function<void(const Outcome&)>& check,
                              std::size_t max_syncs = 200);

// Runs the program in the sandbox again without faults (a sysop's rerun).
e2e::RunResult rerun(const Sweep& sweep, const e2e::Sandbox& box);

// Counts the outcomes of a sweep by kind and prints them at the end of the
// test, for the record of what each fault did.
class Tally {
 public:
  explicit Tally(std::string path) : path_(std::move(path)) {}
  ~Tally();
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;
  void add(const std::string& kind) { ++counts_[kind]; }

 private:
  std::string path_;
  std::map<std::string, int> counts_;
};

}  // namespace fault
