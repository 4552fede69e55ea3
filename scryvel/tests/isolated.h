// Runs a test body in a child process of its own, for tests of the viewer
// whose reader thread, once started, lives until the process ends. The body
// notes failures with Isolated::check; the parent turns them into test
// failures, and fails a child that crashed or did not end in time.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

class Isolated {
public:
    // In the child: a failed condition is written to the parent.
    bool check(bool ok, const std::string& what) {
        if (!ok) {
            const std::string line = what + "\n";
            [[maybe_unused]] ssize_t n = ::write(fd_, line.data(), line.size());
            failed_ = true;
        }
        return ok;
    }
    bool failed() const { return failed_; }

    static void run(const std::function<void(Isolated&)>& body, std::chrono::seconds limit) {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(p[0]);
            Isolated in(p[1]);
            body(in);
            ::_exit(in.failed() ? 1 : 0);
        }
        ::close(p[1]);
        std::string report;
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        bool ended = false;
        while (!ended) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd pfd{p[0], POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100))) > 0) {
                char buf[512];
                const ssize_t n = ::read(p[0], buf, sizeof buf);
                if (n > 0) report.append(buf, static_cast<std::size_t>(n));
            }
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child did not end within " << limit.count() << " s";
        }
        char buf[512];
        for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
        ::close(p[0]);
        EXPECT_TRUE(report.empty()) << report;
        if (ended) {
            EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
            if (WIFEXITED(status) && report.empty()) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
            }
        }
    }

private:
    explicit Isolated(int fd) : fd_(fd) {}
    int fd_;
    bool failed_ = false;
};
