/*
 * Makes a chosen file change or sync fail, or ends the process after a chosen change, as the
 * DOS_FAULT variable asks. A change is bracketed by begin_change(), which numbers it and may
 * return an errno, and end_change() on the same thread, which may end the process. The fsync() and
 * syncfs() wrappers have a counter of their own and either fail or pass on to the system call. The
 * plan is read once, at the first change or sync, and again by reset().
 */
#include "common/fault_seam.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace dos::fault {

namespace {

enum class Mode { kOff, kStop, kFail, kFailSync };

struct Plan {
  Mode mode = Mode::kOff;
  long at = 0;    // the K of the variable
  int error = 0;  // errno for kFail
};

// Writer threads (grimvale's) change files at the same time, so the count is
// atomic and each change remembers its own number for end_change.
struct State {
  std::once_flag loaded;
  Plan plan;
  std::atomic<long> count{0};
  std::atomic<long> syncs{0};
};

// end_change() takes no argument, so it finds its change here: the latest one begun on this
// thread. A second begin_change() before the end would overwrite the number.
thread_local long this_threads_change = 0;

State& state() {
  static State the_state;
  return the_state;
}

bool parse_count(std::string_view text, long& value) {
  // Nine digits at most keep the value within 999999999, which fits any long, so the loop cannot
  // overflow.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1;
}

bool parse_errno(std::string_view text, int& error) {
  if (text == "ENOSPC") error = ENOSPC;
  else if (text == "EIO") error = EIO;
  else if (text == "EACCES") error = EACCES;
  else return false;
  return true;
}

// May leave the plan half filled when it returns false, which is why load() parses into a local
// copy. "fail:3:EIO" loses its prefix, then splits at the colon into at = 3 and error = EIO.
bool parse_plan(std::string_view text, Plan& plan) {
  if (text.starts_with("stop:")) {
    plan.mode = Mode::kStop;
    return parse_count(text.substr(5), plan.at);
  }
  const bool sync = text.starts_with("fsync:");
  if (sync || text.starts_with("fail:")) {
    text.remove_prefix(sync ? 6 : 5);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    plan.mode = sync ? Mode::kFailSync : Mode::kFail;
    return parse_count(text.substr(0, colon), plan.at) && parse_errno(text.substr(colon + 1), plan.error);
  }
  return false;
}

void load(State& s) {
  s.plan = Plan{};
  const char* text = std::getenv("DOS_FAULT");
  if (text == nullptr || *text == '\0') return;
  Plan plan;
  if (parse_plan(text, plan)) {
    s.plan = plan;
  } else {
    std::fprintf(stderr, "DOS_FAULT='%s' is not stop:K, fail:K:ERRNO or fsync:K:ERRNO (ENOSPC|EIO|EACCES); ignored\n",
                 text);
  }
}

}  // namespace

int begin_change() {
  State& s = state();
  std::call_once(s.loaded, [&s] { load(s); });
  // The increment itself yields the number, so two threads cannot get the same one. A change told
  // to fail still uses up its number, and a retry counts as the next.
  this_threads_change = ++s.count;
  if (s.plan.mode == Mode::kFail && this_threads_change == s.plan.at) return s.plan.error;
  return 0;
}

void end_change() {
  const State& s = state();
  // _exit runs no exit handlers and flushes no stdio buffers, so output still buffered is lost, as
  // in a sudden stop.
  if (s.plan.mode == Mode::kStop && this_threads_change == s.plan.at) ::_exit(kFaultStopStatus);
}

long changes_counted() { return state().count; }

namespace {

// Counts a sync; 0 when it may go ahead, or the errno it must fail with.
int begin_sync() {
  State& s = state();
  std::call_once(s.loaded, [&s] { load(s); });
  const long this_sync = ++s.syncs;
  return s.plan.mode == Mode::kFailSync && this_sync == s.plan.at ? s.plan.error : 0;
}

}  // namespace

int fsync(int fd) {
  if (const int error = begin_sync(); error != 0) {
    errno = error;
    return -1;
  }
  return ::fsync(fd);
}

int syncfs(int fd) {
  if (const int error = begin_sync(); error != 0) {
    errno = error;
    return -1;
  }
  return ::syncfs(fd);
}

long syncs_counted() { return state().syncs; }

void reset() {
  State& s = state();
  // Uses up the once flag, so that a first begin_change() after this does not load the plan a
  // second time.
  std::call_once(s.loaded, [] {});
  s.count = 0;
  s.syncs = 0;
  load(s);
}

}  // namespace dos::fault
