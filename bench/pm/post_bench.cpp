// pm_post_bench: how many posted messages per second the main thread's
// message loop handles when a second thread posts them, on the headless
// backend and on X11 (a private Xvfb server), and that every message arrives
// once and in order. Also the round trip of single posts that each wake an
// idle loop. Prints figures; fails (status 1) only when messages were lost or
// reordered, never because of time.
//
//   pm_post_bench [count]        (default 1000000)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "pm/headless.h"
#include "pm/pm.h"
#include "x11_xvfb.h"

namespace {

constexpr USHORT UM_SEQ = WM_USER + 1;   // mp1: sequence number
constexpr USHORT UM_DONE = WM_USER + 2;  // mp1: number of messages posted
constexpr long kRoundTrips = 20000;

// Shared between the posting thread and the window procedure.
HWND g_target = NULLHANDLE;
long g_count = 0;
bool g_roundTrip = false;
std::atomic<long> g_handled{0};
long g_expected = 0;
long g_outOfOrder = 0;
long g_failedPosts = 0;
long g_posted = 0;

MRESULT bench_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case UM_SEQ: {
            long seq = static_cast<long>(LONGFROMMP(mp1));
            if (seq != g_expected) ++g_outOfOrder;
            g_expected = seq + 1;
            g_handled.fetch_add(1, std::memory_order_release);
            return nullptr;
        }
        case UM_DONE: WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr); return nullptr;
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void poster() {
    for (long i = 0; i < g_count; ++i) {
        if (!WinPostMsg(g_target, UM_SEQ, MPFROMLONG(static_cast<ULONG>(i)), nullptr)) {
            ++g_failedPosts;
            continue;
        }
        ++g_posted;
        if (g_roundTrip) {
            // Wait until the loop has handled it, so each post finds it idle.
            while (g_handled.load(std::memory_order_acquire) <= i) std::this_thread::yield();
        }
    }
    WinPostMsg(g_target, UM_DONE, MPFROMLONG(static_cast<ULONG>(g_posted)), nullptr);
}

// One measurement in this process; returns false when messages were lost or
// reordered.
bool measure(const char* backend, long count, bool roundTrip) {
    g_count = count;
    g_roundTrip = roundTrip;
    g_handled = 0;
    g_expected = 0;
    g_outOfOrder = 0;
    g_failedPosts = 0;
    g_posted = 0;

    HAB hab = WinInitialize(0);
    if (hab == NULLHANDLE) {
        std::printf("%-9s cannot initialize the PM layer\n", backend);
        return false;
    }
    HMQ hmq = WinCreateMsgQueue(hab, 40);
    WinRegisterClass(hab, "PostBench", bench_proc, 0, 4);
    g_target = WinCreateWindow(HWND_DESKTOP, "PostBench", "post bench", 0, 0, 0, 100, 100, NULLHANDLE, HWND_TOP, 1,
                               nullptr, nullptr);
    if (g_target == NULLHANDLE) {
        std::printf("%-9s cannot create the window\n", backend);
        return false;
    }
    auto t0 = std::chrono::steady_clock::now();
    TID tid = 0;
    if (DosCreateThread(poster, &tid, nullptr) != NO_ERROR) {
        std::printf("%-9s cannot start the posting thread\n", backend);
        return false;
    }
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    long handled = g_handled.load();
    long lost = count - handled;
    std::printf(
        "%-9s %-10s %8ld messages in %7.3f s: %10.0f messages/s; lost %ld, out of order %ld, "
        "refused posts %ld\n",
        backend, roundTrip ? "round-trip" : "flood", handled, seconds, handled / seconds, lost, g_outOfOrder,
        g_failedPosts);
    std::fflush(stdout);
    WinDestroyWindow(g_target);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return lost == 0 && g_outOfOrder == 0 && g_failedPosts == 0;
}

// Each backend runs in a child process of its own, so that every run starts
// from a fresh layer.
bool run_child(const char* backend, long count, bool roundTrip) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) _exit(measure(backend, count, roundTrip) ? 0 : 1);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: pm_post_bench [count]\n");
        return 2;
    }
    bool ok = true;

    setenv("PM_BACKEND", "headless", 1);
    ok &= run_child("headless", count, false);
    ok &= run_child("headless", kRoundTrips, true);

    pm::x11::testing::Xvfb server;
    if (!server.start()) {
        std::printf("x11       not measured: cannot start Xvfb: %s\n", server.error().c_str());
        return ok ? 0 : 1;
    }
    unsetenv("PM_BACKEND");
    setenv("DISPLAY", server.display().c_str(), 1);
    ok &= run_child("x11", count, false);
    ok &= run_child("x11", kRoundTrips, true);
    if (!ok) std::printf("FAILED: messages were lost or reordered, or a run could not start\n");
    return ok ? 0 : 1;
}
