// snoopserve: serves text lines on a snoop pipe to scryvel viewers.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "follow.h"
#include "lines.h"
#include "options.h"
#include "viewers.h"

namespace {

using namespace snoopserve;

volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void catch_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

constexpr int kFollowPollMs = 100;
constexpr int kStallCheckMs = 1000;
constexpr std::size_t kReadChunk = 65536;

void note(const std::string& text) {
    if (!text.empty()) std::fprintf(stderr, "snoopserve: %s\n", text.c_str());
}

int serve(const Options& o) {
    std::string greeting = o.greeting.empty() ? "snoopserve: " + (o.follow.empty() ? std::string("standard input") : o.follow)
                                              : o.greeting;
    if (greeting.size() > kMaxGreeting) {
        note("the greeting is cut to 255 bytes");
        greeting.resize(kMaxGreeting);
    }
    pm::pipes::Server server;
    std::string why;
    if (server.create(o.pipe, o.instances, why) != pm::pipes::kOk) {
        std::fprintf(stderr, "snoopserve: cannot serve %s: %s\n", o.pipe.c_str(), why.c_str());
        return 1;
    }
    Viewers viewers(server, greeting);
    LineSplitter lines([&](std::string m) { viewers.broadcast(m); });
    std::unique_ptr<FileFollower> follower;
    if (!o.follow.empty()) {
        follower = std::make_unique<FileFollower>(o.follow);
        std::string text;
        if (!follower->start(text)) note(text);
    }
    bool input_open = true;
    const bool from_stdin = !follower;
    std::vector<pollfd> fds;
    while (!g_stop) {
        const bool hold = viewers.full() || (o.wait && viewers.count() == 0 && input_open);
        fds.clear();
        viewers.add_poll_fds(fds);
        const std::size_t stdin_at = fds.size();
        const bool watch_stdin = from_stdin && input_open && !hold;
        if (watch_stdin) fds.push_back(pollfd{STDIN_FILENO, POLLIN, 0});
        const int timeout = viewers.full() ? kStallCheckMs : follower ? kFollowPollMs : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::fprintf(stderr, "snoopserve: %s\n", std::strerror(errno));
            return 1;
        }
        if (g_stop) break;
        viewers.service(fds);
        if (watch_stdin && (fds[stdin_at].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[kReadChunk];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0) {
                lines.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            } else if (n == 0 || errno != EINTR) {
                lines.finish();
                input_open = false;
            }
        }
        if (follower && !hold) {
            std::string bytes, text;
            bool restarted = false;
            std::size_t restart_at = 0;
            follower->poll(bytes, text, restarted, restart_at);
            note(text);
            if (restarted) {
                lines.feed(std::string_view(bytes).substr(0, restart_at));
                lines.finish();
                lines.feed(std::string_view(bytes).substr(restart_at));
            } else {
                lines.feed(bytes);
            }
        }
        viewers.service({});
        if (!input_open && viewers.idle()) break;
    }
    viewers.disconnect_all();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "snoopserve: %s\n%s", error.c_str(), kUsage);
        return 1;
    }
    if (options->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    catch_signals();
    return serve(*options);
}
