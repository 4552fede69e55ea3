// snoopserve: serves text lines on a snoop pipe to scryvel viewers.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/program_shell.h"
#include "follow.h"
#include "lines.h"
#include "options.h"
#include "viewers.h"

namespace {

using namespace snoopserve;

// Runs the server as one poll loop in serve(). Each turn decides whether input is to be held,
// waits, services the viewers, takes in new input and services them again. Input bytes go through
// LineSplitter, whose sink broadcasts each finished message to the viewers. The signal handler
// does nothing but set g_stop; the loop tests it, so a signal still leads through disconnect_all()
// and a normal return.
volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void catch_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    // Otherwise a write to a pipe or socket whose reader has gone would end the process; ignored,
    // the signal becomes an EPIPE error.
    signal(SIGPIPE, SIG_IGN);
}

constexpr int kFollowPollMs = 100;
constexpr int kStallCheckMs = 1000;
constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kFeedSlice = 4096;

void note(const std::string& text) {
    if (!text.empty()) std::fprintf(stderr, "snoopserve: %s\n", text.c_str());
}

int serve(const Options& o) {
    std::string greeting = o.greeting.empty()
                               ? "snoopserve: " + (o.follow.empty() ? std::string("standard input") : o.follow)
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
    // The sink holds `viewers` by reference, so `viewers` has to be declared before `lines` and
    // outlive it.
    LineSplitter lines([&](std::string m) { viewers.broadcast(m); });
    std::unique_ptr<FileFollower> follower;
    if (!o.follow.empty()) {
        follower = std::make_unique<FileFollower>(o.follow);
        std::string text;
        if (!follower->start(text)) note(text);
    }
    bool input_open = true;
    bool pending_fed_out = false;  // standard input ended and all of it went out
    const bool from_stdin = !follower;
    // Standard input is read in steps into `pending` and fed on in slices
    // while no viewer's queue is full, so a slow viewer holds the input back
    // instead of making queues grow; a followed file is never held back: a
    // viewer that falls behind loses its oldest lines instead.
    std::string pending;
    std::size_t pending_at = 0;
    bool more_in_file = false;
    std::vector<pollfd> fds;
    while (!g_stop) {
        const bool waiting_for_viewer = o.wait && viewers.count() == 0 && input_open;
        const bool hold = waiting_for_viewer || (from_stdin && viewers.full());
        fds.clear();
        viewers.add_poll_fds(fds);
        const std::size_t stdin_at = fds.size();
        // Standard input is polled only once `pending` is fed out completely, so at most one chunk
        // of 65536 bytes is kept here.
        const bool watch_stdin = from_stdin && input_open && !hold && pending_at == pending.size();
        if (watch_stdin) fds.push_back(pollfd{STDIN_FILENO, POLLIN, 0});
        int timeout = -1;
        // While a queue is full, standard input is not watched; the loop still wakes at least once
        // a second.
        if (from_stdin && viewers.full()) timeout = kStallCheckMs;
        // Bytes left over from a turn that ended with a full queue go out now, without waiting for
        // a descriptor.
        if (from_stdin && !hold && pending_at < pending.size()) timeout = 0;
        if (follower)
            timeout = more_in_file && !hold && (viewers.count() != 0 || follower->regular()) ? 0 : kFollowPollMs;
        // EINTR is no failure: a caught signal interrupts the wait, and the g_stop test below ends
        // the loop.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::fprintf(stderr, "snoopserve: %s\n", std::strerror(errno));
            return 1;
        }
        if (g_stop) break;
        viewers.service(fds);
        if (watch_stdin && (fds[stdin_at].revents & (POLLIN | POLLHUP | POLLERR))) {
            pending.resize(kReadChunk);
            pending_at = 0;
            const ssize_t n = ::read(STDIN_FILENO, pending.data(), pending.size());
            pending.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            // After EINTR `pending` is empty and the input stays open, so the next turn polls it
            // again; other read errors count as its end.
            if (n == 0 || (n < 0 && errno != EINTR)) input_open = false;
        }
        while (pending_at < pending.size() && !viewers.full()) {
            // full() is asked again before each slice; a whole chunk of 65536 bytes takes 16
            // slices of 4096.
            const std::size_t n = std::min(kFeedSlice, pending.size() - pending_at);
            lines.feed(std::string_view(pending).substr(pending_at, n));
            pending_at += n;
        }
        // The flag makes this run once; from then on the loop only waits for the viewers to become
        // idle.
        if (from_stdin && !input_open && pending_at == pending.size() && !pending_fed_out) {
            lines.finish();
            pending_fed_out = true;
        }
        if (follower && !hold) {
            std::string bytes, text;
            bool restarted = false;
            std::size_t restart_at = 0;
            more_in_file = follower->poll(bytes, text, restarted, restart_at);
            note(text);
            if (restarted) {
                // With restart_at 10, bytes 0 to 9 still belong to the old content. finish() then
                // sends its open line, so that it is not joined to the first line of the new
                // content.
                lines.feed(std::string_view(bytes).substr(0, restart_at));
                lines.finish();
                lines.feed(std::string_view(bytes).substr(restart_at));
            } else {
                lines.feed(bytes);
            }
        }
        viewers.service({});
        // Reached only with standard input; a followed file has no end, so that server runs until
        // a signal or a poll error.
        if (pending_fed_out && viewers.idle()) break;
    }
    viewers.disconnect_all();
    return 0;
}

int run_server(const std::vector<std::string>& args) {
    std::string error;
    const auto options = parse_options(args, error);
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

}  // namespace

int main(int argc, char** argv) {
    const velmora::ProgramShell shell{"snoopserve", kUsage, {"snoopserve", nullptr, stderr, 1}};
    return velmora::run_guarded_main(argc, argv, shell, run_server);
}
