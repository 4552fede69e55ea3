// A program started for a test: arguments, added environment, standard input
// from a pipe the test writes to (or /dev/null), standard error into a file;
// its exit waited for with a limit, and killed if still running at the end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        bool stdin_pipe = false;
        std::string stderr_file;  // empty: inherited
    };

    bool start(const std::string& program, const Options& o) {
        int in[2] = {-1, -1};
        if (o.stdin_pipe && ::pipe(in) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            for (const auto& [k, v] : o.env) ::setenv(k.c_str(), v.c_str(), 1);
            const int input = o.stdin_pipe ? in[0] : ::open("/dev/null", O_RDONLY);
            ::dup2(input, STDIN_FILENO);
            if (!o.stderr_file.empty()) {
                const int err = ::open(o.stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                ::dup2(err, STDERR_FILENO);
            }
            if (o.stdin_pipe) ::close(in[1]);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        if (o.stdin_pipe) {
            ::close(in[0]);
            stdin_ = in[1];
        }
        return true;
    }
    ~ChildProcess() {
        close_input();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool write(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void close_input() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    bool signal(int sig) { return pid_ > 0 && ::kill(pid_, sig) == 0; }
    // The exit status (128 + signal when killed by one), or nothing when it
    // has not ended within the limit.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};
