// A child process that a test keeps running until it tells it to go: the child
// waits on a pipe, and the test either closes the pipe's writing end (the
// child then ends normally) or kills the child with SIGKILL. Either way the
// child's end is waited for; it is ended at the latest when this is destroyed.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

class HeldChild {
 public:
  HeldChild() = default;
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;
  ~HeldChild() { end(); }

  // Takes the started child (nothing when `pid` is not a child's) and the
  // writing end of the pipe it waits on.
  void hold(pid_t pid, int go) {
    pid_ = pid;
    go_ = go;
  }
  // Lets it go and waits until it has ended.
  void end() {
    if (pid_ <= 0) return;
    ::close(go_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Kills it with SIGKILL and waits until it has ended.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(go_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

}  // namespace e2e
