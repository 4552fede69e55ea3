#include "x11_xvfb.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pm::x11::testing {
namespace {

// A safety net only: the server reports its display as soon as it is up, but
// on a loaded machine with one core that can take a while.
constexpr int kStartTimeoutMs = 60000;

}  // namespace

bool Xvfb::start(int width, int height, int dpi) {
    stop();
    error_.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: the server would otherwise reset whenever its last client
    // leaves, refusing connections for a moment, between one test and the next.
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp", "-screen", "0", screen};
    if (dpi > 0) args.insert(args.end(), {"-dpi", std::to_string(dpi)});
    pid_t child = fork();
    if (child < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        // The write end must survive exec; everything else keeps CLOEXEC.
        fcntl(fds[1], F_SETFD, 0);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    pid_ = child;

    std::string number;
    bool done = false;
    while (!done) {
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, kStartTimeoutMs);
        if (r <= 0) {
            error_ = "Xvfb did not report a display within " + std::to_string(kStartTimeoutMs / 1000) + " seconds";
            break;
        }
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            // The pipe closes only when the server (or the failed exec) ends.
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_) {
                pid_ = -1;
                error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                             ? "Xvfb is not installed (run scripts/setup.sh)"
                             : "Xvfb ended before it reported a display";
            } else {
                error_ = "Xvfb closed its display pipe without a display number";
            }
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') done = true;
            else number += buf[i];
        }
    }
    close(fds[0]);
    if (!done || number.empty()) {
        if (error_.empty()) error_ = "Xvfb reported no display number";
        stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void Xvfb::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    display_.clear();
}

}  // namespace pm::x11::testing
