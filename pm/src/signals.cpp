// Termination signals: the handler only writes a byte to a pipe (all a
// handler may safely do); a thread of ours reads it and posts the close to
// the window thread's queue, which wakes its loop.
#include "pm/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "pm/pm.h"

namespace {

int g_wake[2] = {-1, -1};
std::atomic<HWND> g_target{NULLHANDLE};

void on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

// Posts the close; until there is a queue to post to, tries again shortly.
void post_close() {
    for (;;) {
        const HWND hwnd = g_target.load();
        if (hwnd != NULLHANDLE) {
            if (WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr)) return;
            // The window is gone: the queue ends the program.
            HWND expected = hwnd;
            g_target.compare_exchange_strong(expected, NULLHANDLE);
            continue;
        }
        if (WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void watch() {
    for (;;) {
        char bytes[16];
        const ssize_t n = ::read(g_wake[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        post_close();
    }
}

void install() {
    if (::pipe2(g_wake, O_CLOEXEC) != 0) return;
    // A burst of signals must never block the handler.
    ::fcntl(g_wake[1], F_SETFL, ::fcntl(g_wake[1], F_GETFL) | O_NONBLOCK);
    std::thread(watch).detach();
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void pm::CloseOnTerminationSignals(HWND hwnd) {
    static std::once_flag once;
    g_target.store(hwnd);
    std::call_once(once, install);
}
