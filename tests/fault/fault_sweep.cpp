/*
 * Runs a program under planned faults, passing each plan in DOS_FAULT, and reads sandbox files
 * back for comparison. Runs go through run_with, which starts from a fresh copy of the sweep's
 * options, so no plan carries over to the next run. count_changes has to come first, as its result
 * bounds the loops of run_all; both need a program that makes the same changes on each run. The
 * sandboxes made here last one loop pass, so a check must not keep Outcome::box.
 */
#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fault {

namespace fs = std::filesystem;

Snapshot snapshot(const e2e::Sandbox& box, const std::string& directory) {
  Snapshot files;
  const fs::path root = box.path(directory);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories get no entry, so an empty one that appears or vanishes does not show in a
    // difference.
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), root).string();
    // The key is relative to the directory asked for, while box.read below takes a path relative
    // to the sandbox root.
    files[name] = box.read(fs::relative(entry.path(), box.root()));
  }
  return files;
}

std::string difference(const Snapshot& before, const Snapshot& after) {
  std::string text;
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end()) text += " " + name + " is gone;";
    else if (found->second != bytes) text += " " + name + " changed;";
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) text += " " + name + " is new;";
  }
  return text;
}

namespace {

e2e::RunResult run_with(const Sweep& sweep, const e2e::Sandbox& box, const std::string& plan) {
  e2e::RunOptions options = sweep.options;
  if (sweep.options_for) sweep.options_for(box, options);
  if (plan.empty()) {
    // A DOS_FAULT inherited from the caller's environment would otherwise put a fault into a clean
    // run.
    options.unset_env.push_back("DOS_FAULT");
  } else {
    options.env["DOS_FAULT"] = plan;
  }
  return box.run(sweep.program, options);
}

}  // namespace

std::size_t count_changes(const Sweep& sweep) {
  for (std::size_t k = 1; k <= sweep.max_changes; ++k) {
    e2e::Sandbox box;
    sweep.prepare(box);
    const e2e::RunResult result = run_with(sweep, box, "stop:" + std::to_string(k));
    // With 5 changes, stop:1 to stop:5 end with kStopped and stop:6 does not, which gives 5.
    if (result.status != kStopped) return k - 1;
  }
  ADD_FAILURE() << sweep.program << " makes more than " << sweep.max_changes << " file changes";
  return 0;
}

void run_all(const Sweep& sweep, std::size_t changes, const std::function<void(const Outcome&)>& check_stop,
             const std::function<void(const Outcome&)>& check_fail) {
  for (std::size_t k = 1; k <= changes; ++k) {
    e2e::Sandbox box;
    sweep.prepare(box);
    Outcome outcome{"stop:" + std::to_string(k), k, {}, &box};
    outcome.result = run_with(sweep, box, outcome.plan);
    // A mismatch does not end the sweep: the check still runs and later plans follow.
    EXPECT_EQ(outcome.result.status, kStopped) << outcome.plan;
    SCOPED_TRACE(outcome.plan);
    check_stop(outcome);
  }
  for (std::size_t k = 1; k <= changes; ++k) {
    for (const std::string& error : kErrors) {
      e2e::Sandbox box;
      sweep.prepare(box);
      Outcome outcome{"fail:" + std::to_string(k) + ":" + error, k, {}, &box};
      outcome.result = run_with(sweep, box, outcome.plan);
      SCOPED_TRACE(outcome.plan);
      check_fail(outcome);
    }
  }
}

std::size_t run_sync_failures(const Sweep& sweep, const std::function<void(const Outcome&)>& check,
                              std::size_t max_syncs) {
  constexpr std::size_t kCheckedPast = 3;
  for (std::size_t k = 1; k <= max_syncs; ++k) {
    for (const char* error : {"EIO", "ENOSPC"}) {
      e2e::Sandbox box;
      sweep.prepare(box);
      Outcome outcome{"fsync:" + std::to_string(k) + ":" + error, k, {}, &box};
      outcome.result = run_with(sweep, box, outcome.plan);
      SCOPED_TRACE(outcome.plan);
      if (outcome.result.status != 0) {
        check(outcome);
        continue;
      }
      // With 4 syncs, fsync:5:EIO is the first run to end with 0; plans 6, 7 and 8 are then tried
      // and 4 is returned.
      for (std::size_t past = k + 1; past <= k + kCheckedPast; ++past) {
        e2e::Sandbox later;
        sweep.prepare(later);
        const std::string plan = "fsync:" + std::to_string(past) + ":" + error;
        EXPECT_EQ(run_with(sweep, later, plan).status, 0) << plan << " fails a run that " << outcome.plan << " did not";
      }
      return k - 1;
    }
  }
  ADD_FAILURE() << sweep.program << " makes more than " << max_syncs << " syncs";
  return 0;
}

e2e::RunResult rerun(const Sweep& sweep, const e2e::Sandbox& box) { return run_with(sweep, box, ""); }

Tally::~Tally() {
  std::printf("[ faults ] %s:", path_.c_str());
  // The map keeps kinds sorted by text, not in the order they were added.
  for (const auto& [kind, count] : counts_) std::printf(" %s: %d;", kind.c_str(), count);
  std::printf("\n");
}

}  // namespace fault
