// Named pipes: the name mapping, the pipe directory, and the client calls
// against the server side of pm/pipes.h.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "pm/pipes.h"
#include "pm/pm.h"

namespace {

namespace fs = std::filesystem;

// A private XDG_RUNTIME_DIR for each test.
class Pipes : public ::testing::Test {
protected:
    // Runs before a test body and points XDG_RUNTIME_DIR at a fresh directory, so sockets of other
    // tests or of a real session cannot be found. The old value is put aside first, because setenv
    // overwrites it.
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the template must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/pipetest-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        runtime_ = tmpl;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Kept apart from the string so that a variable set to an empty value is restored as
        // empty, and an unset one is unset again.
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        if (had_old_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        // With an error_code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(runtime_, ec);
    }
    // Opens the client end of an existing pipe and returns the DosOpen code. FAIL_IF_NEW means a
    // missing name is an error and nothing is created. The action DosOpen reports is dropped.
    static USHORT open(const char* name, HFILE& h) {
        USHORT action = 0;
        return DosOpen(name, &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                       OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0);
    }
    // One call sends one message. MSG_NOSIGNAL turns a closed peer into a failed send instead of a
    // SIGPIPE that would end the test program. ASSERT needs a void function and leaves only this
    // helper, so the calling test runs on after a failure.
    static void send(int fd, const std::string& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    std::string runtime_;
    std::string old_;
    bool had_old_ = false;
};

TEST_F(Pipes, NamesMapToLowerCaseSocketsInsideThePipeDirectory) {
    const std::string dir = runtime_ + "/pipe";
    EXPECT_EQ(pm::pipes::pipe_directory(), dir);
    struct Case {
        const char* name;
        std::uint16_t rc;
        std::string path;
    };
    // Either slash and either case is taken, and further components become subdirectories. Refused
    // are empty components, "." and "..", a trailing separator and a wrong prefix; a dot inside a
    // name, as in NODE.1, is fine.
    const Case cases[] = {
        {"\\PIPE\\VELSNOOP", 0, dir + "/velsnoop"},
        {"\\pipe\\velsnoop", 0, dir + "/velsnoop"},
        {"/Pipe/VelSnoop", 0, dir + "/velsnoop"},
        {"\\PIPE\\BBS\\Node1", 0, dir + "/bbs/node1"},
        {"\\PIPE/bbs/NODE.1", 0, dir + "/bbs/node.1"},
        {"\\PIPE\\", pm::pipes::kInvalidName, ""},
        {"\\PIPE\\..\\..\\etc\\passwd", pm::pipes::kInvalidName, ""},
        {"\\PIPE\\a\\..\\b", pm::pipes::kInvalidName, ""},
        {"\\PIPE\\.", pm::pipes::kInvalidName, ""},
        {"\\PIPE\\a\\\\b", pm::pipes::kInvalidName, ""},
        {"\\PIPE\\a\\", pm::pipes::kInvalidName, ""},
        {"\\PIPEX\\a", pm::pipes::kInvalidName, ""},
        {"C:\\SNOOP.TXT", pm::pipes::kInvalidName, ""},
        {"velsnoop", pm::pipes::kInvalidName, ""},
        {"", pm::pipes::kInvalidName, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset so that a refused name must be seen to clear the path, not merely leave it alone.
        std::string path = "unchanged";
        EXPECT_EQ(pm::pipes::socket_path(c.name, path), c.rc);
        EXPECT_EQ(path, c.path);
    }
    std::string path;
    // The directory and 200 more characters do not fit into sun_path, which holds 108 bytes on
    // Linux. The name itself is well formed, hence a different code from the cases above.
    EXPECT_EQ(pm::pipes::socket_path("\\PIPE\\" + std::string(200, 'x'), path), pm::pipes::kNameTooLong);
}

TEST_F(Pipes, WithoutRuntimeDirectoryThePipesLiveInTmp) {
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(pm::pipes::pipe_directory(), "/tmp/pipe-" + std::to_string(::getuid()));
    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    // A relative runtime directory counts as none, otherwise the pipe's place would depend on the
    // working directory.
    EXPECT_EQ(pm::pipes::pipe_directory(), "/tmp/pipe-" + std::to_string(::getuid()));
}

TEST_F(Pipes, ThePipeDirectoryIsMadePrivateAndALinkIsRefused) {
    const std::string dir = runtime_ + "/pipe";
    std::string path;
    ASSERT_EQ(pm::pipes::prepare_socket_path("\\PIPE\\X", path), 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(dir.c_str(), 0777);
    // The second call finds the directory already there with mode 0777 and must bring it back to
    // 0700.
    ASSERT_EQ(pm::pipes::prepare_socket_path("\\PIPE\\X", path), 0);
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a directory open to others is closed again";

    // The real directory has to go first, since the link takes its name.
    fs::remove_all(dir);
    fs::create_directory(runtime_ + "/elsewhere");
    fs::create_directory_symlink(runtime_ + "/elsewhere", dir);
    EXPECT_EQ(pm::pipes::prepare_socket_path("\\PIPE\\X", path), pm::pipes::kAccessDenied);
    HFILE h = 0;
    // The client side refuses the link as well, and says so with its own code instead of reporting
    // a missing server.
    EXPECT_EQ(open("\\PIPE\\X", h), ERROR_ACCESS_DENIED);
}

TEST_F(Pipes, OpenFailsAsNoServerForAMissingOrStaleSocketAndRefusesBadNames) {
    HFILE h = 0;
    EXPECT_EQ(open("\\PIPE\\NOBODY", h), ERROR_PATH_NOT_FOUND);
    {
        // Once this block has run the pipe directory exists, which the raw bind below needs.
        pm::pipes::Server server;
        std::string why;
        ASSERT_EQ(server.create("\\PIPE\\GONE", 1, why), 0) << why;
    }
    // A socket file whose server is gone (left behind by a crash).
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string stale = runtime_ + "/pipe/stale";
    std::strcpy(a.sun_path, stale.c_str());
    // Bound but never listening. Closing the descriptor does not remove the socket file, so a
    // client finds the name but its connect is refused, which must look the same as no name at
    // all.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    EXPECT_EQ(open("\\PIPE\\STALE", h), ERROR_PATH_NOT_FOUND);
    for (const char* bad : {"\\PIPE\\..\\x", "\\PIPE\\", "/etc/passwd", "NUL"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(open(bad, h), ERROR_INVALID_NAME);
    }
    // No server for X is running, yet the answer is not ERROR_PATH_NOT_FOUND: the arguments are
    // refused ahead of the missing pipe.
    EXPECT_EQ(DosOpen("\\PIPE\\X", &h, nullptr, 0, 0, OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_READONLY, 0),
              ERROR_INVALID_PARAMETER);
    // A server replaces the stale socket.
    pm::pipes::Server server;
    std::string why;
    EXPECT_EQ(server.create("\\PIPE\\STALE", 1, why), 0) << why;
}

TEST_F(Pipes, MessageModeReadsOneMessageAtATime) {
    pm::pipes::Server server;
    std::string why;
    ASSERT_EQ(server.create("\\PIPE\\Snoop", 2, why), 0) << why;
    HFILE h = 0;
    ASSERT_EQ(open("\\pipe\\SNOOP", h), NO_ERROR);
    // The open above has already succeeded in this same thread: the connection waits in the
    // listening socket's queue until it is accepted here.
    const int client = server.accept_client();
    ASSERT_GE(client, 0);
    EXPECT_EQ(DosSetNmPHandState(h, NP_READMODE_MESSAGE | NP_WAIT), NO_ERROR);
    send(client, "hello");
    // An empty message is still a message: its read gives NO_ERROR with 0 bytes, while the end of
    // the pipe gives ERROR_BROKEN_PIPE.
    send(client, "");
    // Longer than the 511 bytes asked for below: the read returns 511 with ERROR_MORE_DATA, and
    // the other 89 are dropped.
    send(client, std::string(600, 'x'));
    // The length is given because the text holds a NUL; without it the string would end after "a".
    send(client, std::string("a\0b\xff\r\n", 6));
    char buf[512];
    USHORT got = 99;
    EXPECT_EQ(DosRead(h, buf, 511, &got), NO_ERROR);
    EXPECT_EQ(std::string(buf, got), "hello");
    EXPECT_EQ(DosRead(h, buf, 511, &got), NO_ERROR);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(DosRead(h, buf, 511, &got), ERROR_MORE_DATA);
    EXPECT_EQ(got, 511);
    EXPECT_EQ(DosRead(h, buf, 511, &got), NO_ERROR) << "the rest of the long message is gone";
    EXPECT_EQ(std::string(buf, got), std::string("a\0b\xff\r\n", 6));
    // A reader waits for the next message.
    std::thread later([&] {
        // The pause gives the main thread time to block in DosRead before the message is sent.
        DosSleep(30);
        send(client, "late");
        ::close(client);
        server.released();
    });
    EXPECT_EQ(DosRead(h, buf, 511, &got), NO_ERROR);
    EXPECT_EQ(std::string(buf, got), "late");
    later.join();
    EXPECT_EQ(DosRead(h, buf, 511, &got), ERROR_BROKEN_PIPE);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(DosClose(h), NO_ERROR);
    // The handle's value is unchanged in h, but after the first close it must be refused by both
    // DosClose and DosRead.
    EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosRead(h, buf, 511, &got), ERROR_INVALID_HANDLE);
}

TEST_F(Pipes, ByteModeHandsOutTheBytesOfTheMessagesInOrder) {
    pm::pipes::Server server;
    std::string why;
    ASSERT_EQ(server.create("\\PIPE\\BYTES", 1, why), 0) << why;
    HFILE h = 0;
    // No DosSetNmPHandState follows, so this is the mode a handle has after opening.
    ASSERT_EQ(open("\\PIPE\\BYTES", h), NO_ERROR);
    const int client = server.accept_client();
    send(client, "abcdef");
    send(client, "gh");
    std::string all;
    char buf[4];
    USHORT got = 0;
    // Stops at exactly 6 + 2 bytes, as one more read would wait for data that never comes. The
    // 4-byte buffer cuts "abcdef", and here the rest must come with a later read. How the bytes
    // are split between reads is left open.
    while (all.size() < 8) {
        ASSERT_EQ(DosRead(h, buf, sizeof buf, &got), NO_ERROR);
        all.append(buf, got);
    }
    EXPECT_EQ(all, "abcdefgh");
    ::close(client);
    DosClose(h);
}

TEST_F(Pipes, ClientsBeyondTheInstanceCountFindThePipeBusyUntilOneLeaves) {
    pm::pipes::Server server;
    std::string why;
    ASSERT_EQ(server.create("\\PIPE\\ONE", 1, why), 0) << why;
    HFILE first = 0, second = 0;
    ASSERT_EQ(open("\\PIPE\\ONE", first), NO_ERROR);
    const int client = server.accept_client();
    ASSERT_GE(client, 0);
    // Returns at once instead of waiting for an instance, otherwise this single thread would hang.
    EXPECT_EQ(server.accept_client(), -1) << "no instance is free";
    EXPECT_EQ(open("\\PIPE\\ONE", second), ERROR_PIPE_BUSY);
    EXPECT_EQ(DosWaitNmPipe("\\PIPE\\ONE", 40), ERROR_SEM_TIMEOUT);

    // The viewer leaves; a waiting client gets the instance.
    std::thread leave([&] {
        // Both ends are closed before released() tells the server that the instance is free again.
        DosSleep(30);
        DosClose(first);
        ::close(client);
        server.released();
    });
    EXPECT_EQ(DosWaitNmPipe("\\PIPE\\ONE", 5000), NO_ERROR);
    // Joined before the server is used again, so that released() and accept_client() do not run at
    // the same time. The wait did not take the instance; the open below does.
    leave.join();
    ASSERT_EQ(open("\\PIPE\\ONE", second), NO_ERROR);
    const int next = server.accept_client();
    ASSERT_GE(next, 0);
    send(next, "welcome");
    char buf[64];
    USHORT got = 0;
    DosSetNmPHandState(second, NP_READMODE_MESSAGE);
    EXPECT_EQ(DosRead(second, buf, sizeof buf, &got), NO_ERROR);
    EXPECT_EQ(std::string(buf, got), "welcome");
    ::close(next);
    DosClose(second);
}

TEST_F(Pipes, WaitingForAPipeWhoseServerEndsGivesNoServer) {
    // Held by pointer so that the thread can end the server while the main thread is still waiting
    // on it.
    auto server = std::make_unique<pm::pipes::Server>();
    std::string why;
    ASSERT_EQ(server->create("\\PIPE\\ENDS", 1, why), 0) << why;
    HFILE h = 0;
    // Takes the only instance, so that the wait below really has to wait.
    ASSERT_EQ(open("\\PIPE\\ENDS", h), NO_ERROR);
    const int client = server->accept_client();
    std::thread end([&] {
        DosSleep(30);
        ::close(client);
        server.reset();
    });
    // The answer must come from the server's end, not from the 5000 ms running out, which would
    // give ERROR_SEM_TIMEOUT.
    EXPECT_EQ(DosWaitNmPipe("\\PIPE\\ENDS", 5000), ERROR_PATH_NOT_FOUND);
    end.join();
    DosClose(h);
    EXPECT_EQ(DosWaitNmPipe("\\PIPE\\..", 10), ERROR_INVALID_NAME);
}

TEST_F(Pipes, ASecondServerForTheSameNameIsRefused) {
    pm::pipes::Server one, two;
    std::string why;
    ASSERT_EQ(one.create("\\PIPE\\TWICE", 1, why), 0) << why;
    EXPECT_EQ(two.create("\\PIPE\\TWICE", 1, why), pm::pipes::kAccessDenied);
    EXPECT_NE(why.find("another server"), std::string::npos) << why;
    // Also while the first one is busy.
    HFILE h = 0;
    ASSERT_EQ(open("\\PIPE\\TWICE", h), NO_ERROR);
    const int c = one.accept_client();
    EXPECT_EQ(two.create("\\PIPE\\TWICE", 1, why), pm::pipes::kAccessDenied);
    ::close(c);
    DosClose(h);
    // A file that is not a socket is never replaced.
    std::string path;
    ASSERT_EQ(pm::pipes::prepare_socket_path("\\PIPE\\FILE", path), 0);
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fclose(f);
    }
    // Unlike the stale socket in the earlier test, which a server may replace, a plain file at the
    // path stops the create and stays.
    EXPECT_EQ(two.create("\\PIPE\\FILE", 1, why), pm::pipes::kAccessDenied);
    EXPECT_TRUE(fs::exists(path));
}

// Another program watching for the socket connects the moment it is told
// that the name appeared (woken by the directory's change, it may run before
// the server's next step): it is never refused, and no temporary name is left
// in the directory.
TEST_F(Pipes, ASocketUnderThePipesNameAlwaysAccepts) {
    std::string dir;
    ASSERT_EQ(pm::pipes::prepare_socket_path("\\PIPE\\X", dir), 0);
    // Cuts the socket's name off, leaving the pipe directory. The prepare call has made it, and
    // inotify can only watch a directory that exists.
    dir = dir.substr(0, dir.rfind('/'));
    // Repeated because a gap between the name appearing and the socket listening would show only
    // in some rounds.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "\\PIPE\\RACE" + std::to_string(i);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        // The watch is in place before the server is created, so its event cannot be missed.
        // IN_MOVED_TO covers a name that arrives by rename.
        ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        int connected = -1;
        std::thread watcher([&] {
            alignas(inotify_event) char buf[4096];
            for (bool seen = false; !seen;) {
                const ssize_t n = ::read(watch, buf, sizeof buf);
                // One read may return several events. A record is the fixed header plus ev->len
                // bytes of padded name, so that sum is the step to the next one.
                for (ssize_t at = 0; n > 0 && at < n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                    if (ev->len != 0 && "race" + std::to_string(i) == ev->name) seen = true;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                }
                if (n <= 0) break;
            }
            HFILE h = 0;
            // A single try without a retry: one refusal fails the round.
            connected = open(name.c_str(), h);
            if (connected == NO_ERROR) DosClose(h);
        });
        pm::pipes::Server server;
        std::string why;
        ASSERT_EQ(server.create(name, 1, why), 0) << why;
        watcher.join();
        ::close(watch);
        ASSERT_EQ(connected, NO_ERROR) << "round " << i;
    }
    // Sockets of the rounds may remain, but an entry that does not begin with "race" would be a
    // leftover temporary name.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind("race", 0), 0u) << entry.path();
}

TEST_F(Pipes, WaitingForASocketEndsWhenItsOwnNameComes) {
    EXPECT_FALSE(pm::pipes::wait_for_socket("\\PIPE\\NOBODY", 30)) << "nobody came";
    EXPECT_FALSE(pm::pipes::wait_for_socket("\\PIPE\\..", 1)) << "not a pipe name";
    std::string path;
    ASSERT_EQ(pm::pipes::prepare_socket_path("\\PIPE\\AWAITED", path), 0);
    // Declared outside the thread so that the servers outlive it and the open at the end still
    // finds one.
    std::unique_ptr<pm::pipes::Server> other, awaited;
    std::thread servers([&] {
        std::string why;
        DosSleep(20);
        other = std::make_unique<pm::pipes::Server>();
        // This name turns up in the same directory first and must not end the wait.
        other->create("\\PIPE\\OTHER", 1, why);
        DosSleep(20);
        awaited = std::make_unique<pm::pipes::Server>();
        awaited->create("\\PIPE\\Awaited", 1, why);
    });
    // The 20000 ms are only an upper limit. The server's spelling differs in case, yet both map to
    // the same socket name.
    EXPECT_TRUE(pm::pipes::wait_for_socket("\\PIPE\\AWAITED", 20000));
    servers.join();
    ASSERT_NE(awaited, nullptr);
    HFILE h = 0;
    EXPECT_EQ(open("\\PIPE\\AWAITED", h), NO_ERROR);
    DosClose(h);
}

TEST_F(Pipes, ASocketOfAnotherKindIsABadPipe) {
    std::string path;
    ASSERT_EQ(pm::pipes::prepare_socket_path("\\PIPE\\STREAM", path), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening, unlike the stale socket, so the only thing wrong is the type: a stream socket
    // keeps no message boundaries.
    ASSERT_EQ(::listen(fd, 4), 0);
    HFILE h = 0;
    EXPECT_EQ(open("\\PIPE\\STREAM", h), ERROR_BAD_PIPE);
    EXPECT_EQ(DosWaitNmPipe("\\PIPE\\STREAM", 10), ERROR_BAD_PIPE);
    ::close(fd);
}

}  // namespace
