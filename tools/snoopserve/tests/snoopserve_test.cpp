// snoopserve run as a program, with viewers connected through the viewer's own
// pipe client: greeting and lines to several viewers, the instance limit, a
// viewer that leaves, a followed file appended to, truncated and replaced,
// and the command line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/sanitizer.h"
#include "e2e/sandbox.h"
#include "pm/pipes.h"
#include "pm/pm.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts the real program as a child process and talks to it through its standard input or a
// followed file on one side and the pipe on the other, with its standard error kept in a file that
// the tests search. Server owns the child, Viewer owns one client handle, and the SnoopServe
// fixture gives both the same runtime directory. As the processes run side by side, the tests wait
// through eventually() instead of sleeping for a fixed time. The usual order is to wait for the
// socket, connect, read the greeting, and only then send input.
constexpr auto kPatience = std::chrono::seconds(20);

// The most memory a server may hold at its peak while it follows a file that
// never ends; the address sanitizer keeps what is freed for a while, so a
// build with it gets more room.
#ifdef VELMORA_ADDRESS_SANITIZER
constexpr long kServerPeakKib = 256 * 1024;
#else
// In KiB, as VmHWM is: 32 MiB.
constexpr long kServerPeakKib = 32 * 1024;
#endif

// Asks every 5 ms, and once more after the deadline, so a success during the last sleep still
// counts. Some conditions consume what they find (a message, an exit status), so they must return
// true as soon as they have taken it.
bool eventually(const std::function<bool()>& condition) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// The server as a child process with a pipe to its standard input.
class Server {
public:
    // Parent and child each close the pipe ends they do not use. The parent's write end must be
    // the only one left, or close_input() would not give the server an end of file.
    Server(const std::vector<std::string>& args, const fs::path& err_file) {
        int in[2];
        EXPECT_EQ(::pipe(in), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            // O_TRUNC starts the file empty, so errors() shows only what this server wrote.
            const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            ::close(in[0]);
            ::close(in[1]);
            // The pointers lead into `args`, which stays alive until execv() replaces the process;
            // the casts are needed because execv() takes pointers to non-const char.
            std::vector<char*> argv{const_cast<char*>(SNOOPSERVE_BIN)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(SNOOPSERVE_BIN, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        stdin_ = in[1];
    }
    ~Server() {
        close_input();
        // wait_exit() sets pid_ to -1 once the child is reaped, so its number, which may belong to
        // another process by then, is not signalled. A failed fork leaves -1 too, and kill(-1)
        // would reach far more than one process.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void write(const std::string& text) {
        // The pipe is in blocking mode, so a text larger than it can hold returns only as the
        // server reads.
        ASSERT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void close_input() {
        if (stdin_ >= 0) ::close(stdin_);
        // Makes a second call harmless: a test may close the input and the destructor does so
        // again.
        stdin_ = -1;
    }
    // Exit status, or nothing when it has not ended within the patience.
    std::optional<int> wait_exit() {
        int status = 0;
        std::optional<int> result;
        eventually([&] {
            // WNOHANG returns 0 while the child still runs, which makes eventually() ask again.
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            // A death by signal is told apart as a shell does it: SIGTERM, number 15, gives 143.
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
            return true;
        });
        return result;
    }
    void stop() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    // The most memory the server has held so far, in KiB (VmHWM).
    long peak_kib() const {
        // Works only while the child has not been reaped, so it has to be called before
        // wait_exit().
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        // No such line, or no such process; callers check for a value above 0.
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

// A viewer: the pipe client as the viewer's reader uses it, without waiting
// for ever on a read.
class Viewer {
public:
    USHORT open(const std::string& name) {
        USHORT action = 0;
        const USHORT rc = DosOpen(name.c_str(), &h_, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                                  OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0);
        if (rc == NO_ERROR) {
            open_ = true;
            // Without NP_NOWAIT a read on an empty pipe would block, and the deadline in next()
            // could not take effect.
            DosSetNmPHandState(h_, NP_READMODE_MESSAGE | NP_NOWAIT);
        }
        return rc;
    }
    ~Viewer() { close(); }
    void close() {
        if (open_) DosClose(h_);
        open_ = false;
    }
    // The next message, or nothing (with the code) when none came in time.
    std::optional<std::string> next(USHORT* code = nullptr) {
        char buf[512];
        std::optional<std::string> got;
        USHORT rc = 0;
        eventually([&] {
            USHORT cb = 0;
            rc = DosRead(h_, buf, 511, &cb);
            // Only an empty pipe is worth another try. Any other code ends the wait at once, and
            // after a timeout the code is still ERROR_NO_DATA, so a caller can tell silence from a
            // broken pipe.
            if (rc == ERROR_NO_DATA) return false;
            if (rc == NO_ERROR) got = std::string(buf, cb);
            return true;
        });
        if (code != nullptr) *code = rc;
        return got;
    }
    // Messages until `count` came or none comes any more.
    std::vector<std::string> take(std::size_t count) {
        std::vector<std::string> out;
        while (out.size() < count) {
            auto m = next();
            if (!m) break;
            out.push_back(*m);
        }
        return out;
    }

private:
    HFILE h_ = 0;
    bool open_ = false;
};

// The runtime directory is set in the environment of the test process: servers forked from it
// inherit the setting, and the pipe client runs under it as well. Each test has its own sandbox,
// so no socket is left over from another. Server objects are locals of the test bodies and end
// before the sandbox does.
class SnoopServe : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = box_.mkdir("run");
        ::chmod(runtime_.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    bool pipe_ready(const std::string& name) {
        std::string path;
        pm::pipes::socket_path(name, path);
        // The server starts on its own time, so opening the pipe right after the fork could come
        // too early; its socket file shows that it is there.
        return eventually([&] { return fs::exists(path); });
    }
    std::string errors() { return box_.read("err.txt"); }
    e2e::Sandbox box_;
    fs::path runtime_;
};

std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i < to; ++i) v.push_back(prefix + std::to_string(i));
    return v;
}

std::string as_lines(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& l : v) s += l + "\n";
    return s;
}

TEST_F(SnoopServe, SeveralViewersEachGetTheGreetingAndEveryLineInOrder) {
    Server server({"-p", "\\PIPE\\MULTI", "-g", "Node 1 online", "-n", "3", "--wait"}, box_.path("err.txt"));
    ASSERT_TRUE(pipe_ready("\\PIPE\\MULTI")) << errors();
    Viewer a, b, c;
    // Three spellings, differing in case and slashes, must lead to the same pipe.
    ASSERT_EQ(a.open("\\pipe\\multi"), NO_ERROR);
    ASSERT_EQ(b.open("\\PIPE\\MULTI"), NO_ERROR);
    ASSERT_EQ(c.open("/pipe/Multi"), NO_ERROR);
    // All three greetings are read before any input is written, so no viewer can connect too late
    // for the first line.
    for (Viewer* v : {&a, &b, &c}) EXPECT_EQ(v->next(), "Node 1 online");
    const std::vector<std::string> lines = numbered("line ", 0, 300);
    server.write(as_lines(lines));
    for (Viewer* v : {&a, &b, &c}) EXPECT_EQ(v->take(lines.size()), lines);
    // The input ends: every viewer sees the pipe break and the server ends.
    server.close_input();
    USHORT code = 0;
    // No message and ERROR_BROKEN_PIPE together mean a real end; a timeout would leave
    // ERROR_NO_DATA.
    EXPECT_FALSE(a.next(&code));
    EXPECT_EQ(code, ERROR_BROKEN_PIPE);
    EXPECT_EQ(server.wait_exit(), 0);
    std::string path;
    pm::pipes::socket_path("\\PIPE\\MULTI", path);
    EXPECT_FALSE(fs::exists(path)) << "the socket goes with the server";
    EXPECT_TRUE(fs::is_empty(runtime_ / "pipe")) << "no temporary name is left behind";
}

TEST_F(SnoopServe, AViewerBeyondTheInstanceCountFindsThePipeBusyUntilOneLeaves) {
    Server server({"-p", "\\PIPE\\TWO", "-n", "2"}, box_.path("err.txt"));
    ASSERT_TRUE(pipe_ready("\\PIPE\\TWO"));
    Viewer a, b, late;
    ASSERT_EQ(a.open("\\PIPE\\TWO"), NO_ERROR);
    ASSERT_EQ(a.next(), "snoopserve: standard input");
    ASSERT_EQ(b.open("\\PIPE\\TWO"), NO_ERROR);
    ASSERT_EQ(b.next(), "snoopserve: standard input");
    EXPECT_EQ(late.open("\\PIPE\\TWO"), ERROR_PIPE_BUSY);
    // Both instances are taken, so the wait must run out its 50 ms.
    EXPECT_EQ(DosWaitNmPipe("\\PIPE\\TWO", 50), ERROR_SEM_TIMEOUT);
    a.close();
    // The server needs a moment to notice that `a` has left, hence the long limit; the call
    // returns as soon as an instance is free.
    EXPECT_EQ(DosWaitNmPipe("\\PIPE\\TWO", 10000), NO_ERROR);
    ASSERT_EQ(late.open("\\PIPE\\TWO"), NO_ERROR);
    EXPECT_EQ(late.next(), "snoopserve: standard input");
    server.write("for both\n");
    EXPECT_EQ(b.next(), "for both");
    EXPECT_EQ(late.next(), "for both");
}

TEST_F(SnoopServe, AViewerThatLeavesDoesNotDisturbTheOthers) {
    Server server({"-p", "\\PIPE\\LEAVE", "-n", "2", "--wait"}, box_.path("err.txt"));
    ASSERT_TRUE(pipe_ready("\\PIPE\\LEAVE"));
    Viewer stays;
    {
        // The inner block ends this viewer: its destructor closes the handle before the next lines
        // are written.
        Viewer leaves;
        ASSERT_EQ(leaves.open("\\PIPE\\LEAVE"), NO_ERROR);
        ASSERT_EQ(stays.open("\\PIPE\\LEAVE"), NO_ERROR);
        EXPECT_EQ(leaves.next(), "snoopserve: standard input");
        EXPECT_EQ(stays.next(), "snoopserve: standard input");
        server.write("before\n");
        EXPECT_EQ(leaves.next(), "before");
    }
    server.write(as_lines(numbered("after ", 0, 50)));
    std::vector<std::string> want{"before"};
    for (const std::string& l : numbered("after ", 0, 50)) want.push_back(l);
    EXPECT_EQ(stays.take(want.size()), want);
    // Its instance is free again.
    Viewer next;
    // The first tries may still find the pipe busy, until the server has seen the viewer leave.
    EXPECT_TRUE(eventually([&] { return next.open("\\PIPE\\LEAVE") == NO_ERROR; }));
}

TEST_F(SnoopServe, AFollowedFileIsAppendedToTruncatedAndReplaced) {
    // Written before the server starts, so it must not reach the viewer: following begins at the
    // end of the file.
    const fs::path log = box_.write("logs/node1.log", "old line, not sent\n");
    Server server({"-p", "\\PIPE\\LOG", "-f", log.string()}, box_.path("err.txt"));
    ASSERT_TRUE(pipe_ready("\\PIPE\\LOG"));
    Viewer v;
    ASSERT_EQ(v.open("\\PIPE\\LOG"), NO_ERROR);
    EXPECT_EQ(v.next(), "snoopserve: " + log.string());
    auto append = [&](const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::app | std::ios::binary) << text;
    };
    // The second line is split over two appends and must arrive as one message; the first loses
    // its CR LF.
    append(log, "appended 1\r\nappen");
    append(log, "ded 2\n");
    EXPECT_EQ(v.take(2), (std::vector<std::string>{"appended 1", "appended 2"}));
    // Truncated, then written again from the start.
    { std::ofstream(log, std::ios::trunc | std::ios::binary); }
    // Makes sure that the server has seen the shortened file before new text goes in.
    EXPECT_TRUE(eventually([&] { return errors().find("file truncated") != std::string::npos; })) << errors();
    append(log, "after truncation\n");
    EXPECT_EQ(v.next(), "after truncation");
    // Rotated: the old file moved away, a new one made in its place.
    fs::rename(log, box_.path("logs/node1.log.1"));
    // Goes into the file the server still has open, since a rename keeps the inode. It is written
    // before the new file exists, so the server finds it while draining the old one.
    append(box_.path("logs/node1.log.1"), "late in the old file\n");
    append(log, "in the new file\n");
    EXPECT_EQ(v.take(2), (std::vector<std::string>{"late in the old file", "in the new file"}));
    append(log, "more\n");
    EXPECT_EQ(v.next(), "more");
    EXPECT_NE(errors().find("has been replaced"), std::string::npos) << errors();
}

TEST_F(SnoopServe, AFileThatDoesNotExistYetIsWaitedFor) {
    const fs::path log = box_.path("later.log");
    Server server({"-p", "\\PIPE\\LATER", "-f", log.string(), "-g", "hi"}, box_.path("err.txt"));
    ASSERT_TRUE(pipe_ready("\\PIPE\\LATER"));
    Viewer v;
    ASSERT_EQ(v.open("\\PIPE\\LATER"), NO_ERROR);
    EXPECT_EQ(v.next(), "hi");
    // Unlike a file present at the start, one that appears later is read from its beginning, so
    // this line must arrive.
    box_.write("later.log", "first\n");
    EXPECT_EQ(v.next(), "first");
    EXPECT_NE(errors().find("waiting for it to appear"), std::string::npos) << errors();
}

TEST_F(SnoopServe, CommandLine) {
    // Asked for, the usage text goes to standard output with status 0; after a bad argument it
    // goes to standard error with status 1.
    e2e::RunResult help = e2e::run(SNOOPSERVE_BIN, {.args = {"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: snoopserve"), std::string::npos);
    EXPECT_NE(help.out.find("--follow FILE"), std::string::npos);
    struct Bad {
        std::vector<std::string> args;
        const char* says;
    };
    const Bad bad[] = {
        {{"-n", "0"}, "instance count"},        {{"-n", "256"}, "instance count"},
        {{"--instances=x"}, "instance count"},  {{"-p"}, "needs a value"},
        {{"extra"}, "unknown argument"},        {{"-p", "\\PIPE\\..\\x"}, "not a pipe name"},
        {{"-p", "C:\\LOG"}, "not a pipe name"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args.front());
        e2e::RunResult r = e2e::run(SNOOPSERVE_BIN, {.args = b.args, .env = {{"XDG_RUNTIME_DIR", runtime_.string()}}});
        EXPECT_EQ(r.status, 1);
        // Only a part of each message is compared, so the rest of its wording is free to change.
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    }
}

TEST_F(SnoopServe, ASecondServerForTheSamePipeIsRefusedAndSignalsEndTheServer) {
    Server first({"-p", "\\PIPE\\ONCE"}, box_.path("err.txt"));
    ASSERT_TRUE(pipe_ready("\\PIPE\\ONCE"));
    e2e::RunResult second =
        e2e::run(SNOOPSERVE_BIN, {.args = {"-p", "\\PIPE\\ONCE"}, .env = {{"XDG_RUNTIME_DIR", runtime_.string()}}});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("another server"), std::string::npos) << second.err;
    first.stop();
    // Status 0 rather than 143 shows that SIGTERM was caught and the loop left in order.
    EXPECT_EQ(first.wait_exit(), 0);
    std::string path;
    pm::pipes::socket_path("\\PIPE\\ONCE", path);
    EXPECT_FALSE(fs::exists(path));
}

// Lines that never end (carriage returns only) come in full pieces, nothing
// lost, nothing held back past one piece.
TEST_F(SnoopServe, TenThousandLinesWithoutALineFeedComeInFullPieces) {
    Server server({"-p", "\\PIPE\\NOLF", "--wait"}, box_.path("err.txt"));
    ASSERT_TRUE(pipe_ready("\\PIPE\\NOLF")) << errors();
    Viewer v;
    ASSERT_EQ(v.open("\\PIPE\\NOLF"), NO_ERROR);
    ASSERT_EQ(v.next(), "snoopserve: standard input");
    std::string text;
    // Makes 98890 bytes, more than the server takes in one read of 65536, so pieces also run
    // across the border between two reads.
    for (int i = 0; i < 10000; ++i) text += "line " + std::to_string(i) + "\r";
    server.write(text);
    server.close_input();
    std::string got;
    USHORT code = 0;
    // Ends at the first read without a message; `code` then tells why.
    for (std::optional<std::string> m; (m = v.next(&code));) {
        ASSERT_LE(m->size(), 511u);
        ASSERT_FALSE(m->empty());
        got += *m;
    }
    EXPECT_EQ(code, ERROR_BROKEN_PIPE);
    // The last piece ends the input: its carriage return is its line end.
    text.pop_back();
    EXPECT_EQ(got.size(), text.size());
    // Compared inside EXPECT_TRUE, so a failure does not print nearly 100000 bytes twice.
    EXPECT_TRUE(got == text);
    EXPECT_EQ(server.wait_exit(), 0);
}

// A file that never ends: it is read in steps, and a viewer that cannot keep
// up loses lines (with a marker) instead of the server growing.
TEST_F(SnoopServe, FollowingAnEndlessFileKeepsTheServerSmall) {
    Server server({"-p", "\\PIPE\\ZERO", "-f", "/dev/zero"}, box_.path("err.txt"));
    ASSERT_TRUE(pipe_ready("\\PIPE\\ZERO")) << errors();
    Viewer v;
    ASSERT_EQ(v.open("\\PIPE\\ZERO"), NO_ERROR);
    ASSERT_EQ(v.next(), "snoopserve: /dev/zero");
    // /dev/zero holds no line feed, so the splitter never sees a line end and each piece is full.
    const std::string zeros(511, '\0');
    int markers = 0, pieces = 0;
    while (markers < 3) {
        const std::optional<std::string> m = v.next();
        ASSERT_TRUE(m) << "the server stopped sending";
        // Begins with '!', so it cannot be taken for a piece of zeros.
        if (m->rfind("!snoopserve: ", 0) == 0) {
            ++markers;
            continue;
        }
        ASSERT_TRUE(*m == zeros) << "piece " << pieces;
        ++pieces;
    }
    // Taken before stop(), while /proc still has the process.
    const long peak = server.peak_kib();
    // Rules out the -1 that peak_kib() returns when it finds no figure, which would pass the upper
    // limit.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kServerPeakKib) << "KiB at most";
    server.stop();
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
