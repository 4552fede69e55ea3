// Message areas on disk for sequara's end-to-end tests: messages with bodies
// that tell them apart, and the program run on them.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/sandbox.h"
#include "msgbase/msg_header.h"
#include "msgbase_fixtures.h"

namespace sequara_test {

namespace fs = std::filesystem;

struct AreaMsg {
  int number;
  int reply_to = 0;
  int next_reply = 0;
  std::uint16_t attribute = 0;
  std::string subject = "Subject";
  std::string date = "01 Jan 90 12:00:00";
  std::string name = "";  // file name; "%d.MSG" when empty
};

inline std::string body_of(int number) { return "Body of message " + std::to_string(number) + ".\r\n"; }

inline void write_message(const e2e::Sandbox& box, const fs::path& dir, const AreaMsg& m) {
  msgbase::MsgHeader header = msgbase_test::header_with(m.subject, static_cast<std::int16_t>(m.reply_to),
                                                        static_cast<std::int16_t>(m.next_reply));
  header.attribute = m.attribute;
  msgbase::set_text(header.date_text, m.date);
  const std::string name = m.name.empty() ? std::to_string(m.number) + ".MSG" : m.name;
  box.write(dir / name, msgbase_test::message_bytes(header, body_of(m.number)));
}

inline void write_area(const e2e::Sandbox& box, const fs::path& dir, const std::vector<AreaMsg>& messages) {
  box.mkdir(dir);
  for (const AreaMsg& m : messages) write_message(box, dir, m);
}

// What a message file holds: its links and the number its body names.
struct Found {
  int reply_to;
  int next_reply;
  int body;  // the number of the message the body came from, -1 when unknown
  bool operator==(const Found&) const = default;
};

inline void PrintTo(const Found& f, std::ostream* os) {
  *os << "{reply " << f.reply_to << ", next " << f.next_reply << ", body of " << f.body << "}";
}

inline int body_number(const std::string& bytes) {
  const std::string marker = "Body of message ";
  const auto at = bytes.find(marker, msgbase::kMsgHeaderSize);
  if (at == std::string::npos) return -1;
  return std::atoi(bytes.c_str() + at + marker.size());
}

// Every file of the directory by name.
inline std::map<std::string, Found> area_files(const e2e::Sandbox& box, const fs::path& dir) {
  std::map<std::string, Found> files;
  for (const auto& name : box.list(dir)) {
    if (!fs::is_regular_file(box.path(dir / name))) continue;
    const std::string bytes = box.read(dir / name);
    const auto links = msgbase_test::links_in(bytes);
    files[name] = {links.reply_to, links.next_reply, body_number(bytes)};
  }
  return files;
}

// The bytes of every regular file of a directory by name, to show that a run
// changed nothing, or the same as another run.
using Snapshot = std::map<std::string, std::string>;
inline Snapshot snapshot_of(const e2e::Sandbox& box, const fs::path& dir) {
  Snapshot files;
  for (const auto& name : box.list(dir))
    if (fs::is_regular_file(fs::symlink_status(box.path(dir / name)))) files[name] = box.read(dir / name);
  return files;
}

// The names whose bytes differ, are gone or are new, as one text ("" when equal).
inline std::string differences(const Snapshot& before, const Snapshot& after) {
  std::string text;
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end()) text += " " + name + " is gone;";
    else if (found->second != bytes) text += " " + name + " changed;";
  }
  for (const auto& [name, bytes] : after)
    if (!before.contains(name)) text += " " + name + " is new;";
  return text;
}

// Whether read-only files can be made to stop a run: not as root, whose
// writes ignore the permission bits, unless the run can drop to an
// unprivileged user.
inline bool read_only_files_hold() { return ::geteuid() != 0 || fs::exists("/usr/bin/setpriv"); }

// Runs a program so that read-only files cannot be written: as root, as the
// unprivileged user 65534 (setpriv), with the sandbox opened to it except for
// the files without an owner write bit.
inline e2e::RunResult run_unprivileged(const e2e::Sandbox& box, const std::string& program,
                                       std::vector<std::string> args) {
  e2e::RunOptions options;
  options.unset_env = {"DOS_FAULT"};
  if (::geteuid() != 0) {
    options.args = std::move(args);
    return box.run(program, options);
  }
  using fs::perms;
  fs::permissions(box.root(), perms::all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(box.root())) {
    if (entry.is_symlink()) continue;
    if (entry.is_directory()) {
      fs::permissions(entry.path(), perms::all, fs::perm_options::add);
    } else {
      const bool writable = (entry.status().permissions() & perms::owner_write) != perms::none;
      fs::permissions(entry.path(), writable ? perms::others_read | perms::others_write : perms::others_read,
                      fs::perm_options::add);
    }
  }
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return box.run("/usr/bin/setpriv", options);
}

// Sandboxes made while one of these lives are on the machine's memory file
// system when it has one. Before it removes its journal a run syncs its
// area's file system, which on a busy disk waits for everything the other
// work of the machine has written there; a process that is stopped or killed
// loses nothing a sync would keep, so the tests that make many whole runs
// prove as much in memory, without waiting on the disk.
class SandboxesInMemory {
 public:
  SandboxesInMemory() {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
  }
  ~SandboxesInMemory() {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  SandboxesInMemory(const SandboxesInMemory&) = delete;
  SandboxesInMemory& operator=(const SandboxesInMemory&) = delete;

 private:
  std::optional<std::string> saved_;
};

inline e2e::RunResult run_sequara(const e2e::Sandbox& box, std::vector<std::string> args,
                                  std::map<std::string, std::string> env = {}, std::optional<fs::path> cwd = {}) {
  e2e::RunOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.cwd = std::move(cwd);
  options.unset_env = {"DOS_FAULT"};
  return box.run(SEQUARA_BIN, options);
}

const std::string kBanner = "\nSequara 4.16\nMessage renumberer for *.MSG message areas\n";
const std::string kUsage =
    "\n\n"
    "Usage: SEQUARA [-D days] [-N save1 save2] [-Q] [-K] [-S] [-M] [-O] [-R] dir\n"
    "Where: -Q = Quiet, -K = Kill received msgs, -S = Kill sent msgs,\n"
    "       -M = Use Vel 1.00 structures, -O = Use Opus 1.10 file structures,\n"
    "       directory is SYSTEMxx.BBS/DAT number or the message area path.\n\n";

}  // namespace sequara_test
