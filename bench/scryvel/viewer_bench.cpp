// The viewer's window under a flood of lines: see CMakeLists.txt. The viewer
// runs in this process (so the bench can set the history to 1000 lines and
// read the list back), on the X11 backend of a private Xvfb server; the
// server is the real snoopserve, fed from a thread of this process.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/app_window.h"
#include "scryvel/main_window.h"
#include "scryvel/reader.h"
#include "scryvel/snoop_instance.h"
#include "support/viewer_display.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 200000;
constexpr USHORT kHistory = 1000;
constexpr const char* kPipe = "\\PIPE\\SCRYBENCH";

std::string line_text(int i) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%06d 12:34:56 Node 1: a line of the session log as a mailer writes it",
                  i % 50 == 0 ? "!" : "", i);
    return buf;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    bench::ViewerDisplay display("scryvel-bench");

    int in[2];
    if (::pipe(in) != 0) return 1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        ::execl(SNOOPSERVE_BIN, SNOOPSERVE_BIN, "-p", kPipe, "-g", "bench server", "--wait",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    // The server reads nothing before the viewer is there, so the writer may start at once.
    std::thread writer([fd = in[1]] {
        std::string chunk;
        for (int i = 0; i < kLines; ++i) {
            chunk += line_text(i);
            chunk += '\n';
            if (chunk.size() > 60000 || i == kLines - 1) {
                for (std::size_t done = 0; done < chunk.size();) {
                    const ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
                    if (n <= 0) return;
                    done += static_cast<std::size_t>(n);
                }
                chunk.clear();
            }
        }
        ::close(fd);
    });

    const char* argv[] = {"scryvel", kPipe, nullptr};
    InitSnoop(2, const_cast<char**>(argv));
    sn.usHistory = kHistory;
    RegisterSnoopResources();
    APPWIN* win = InitApp("Dezaz Iruve", &kMainWindow);
    if (win == nullptr) return 1;
    WinShowWindow(win->hwndFrame, TRUE);

    APP* app = win->app;
    int received = 0;
    unsigned list_paints = 0;
    Clock::time_point first{}, last{}, visible{};
    bool done = false;
    while (!done && WinGetMsg(app->hab, &app->qmsg, NULLHANDLE, 0, 0)) {
        const QMSG q = app->qmsg;
        if (q.msg == UM_LINE) {
            if (received == 0) first = Clock::now();
            if (++received == kLines) last = Clock::now();
        }
        WinDispatchMsg(app->hab, &app->qmsg);
        if (q.msg == WM_PAINT && q.hwnd == sn.hwndList) ++list_paints;
        // The last line is on the screen once the list has painted it.
        RECTL pending;
        if (received == kLines && !WinQueryUpdateRect(sn.hwndList, &pending)) {
            visible = Clock::now();
            done = true;
        }
    }

    // The list holds exactly the last kHistory lines, in order.
    const int count = SHORT1FROMMR(WinSendMsg(sn.hwndList, LM_QUERYITEMCOUNT, nullptr, nullptr));
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        char buf[600];
        WinSendMsg(sn.hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof buf), MPFROMP(buf));
        if (line_text(kLines - count + i) != buf) ++wrong;
    }
    const bool exact = received == kLines && count == kHistory && wrong == 0;

    std::printf("scryvel under snoopserve on Xvfb: %d lines, history %u\n", kLines, kHistory);
    std::printf("  lines shown per second:            %.0f\n", received / seconds(last - first));
    std::printf("  first line to last line received:  %.3f s\n", seconds(last - first));
    std::printf("  last line received to on screen:   %.1f ms\n", seconds(visible - last) * 1000);
    std::printf("  first line to last line on screen: %.3f s\n", seconds(visible - first));
    std::printf("  list repaints:                     %u\n", list_paints);
    std::printf("  list holds the last %d lines in order: %s (%d items, %d wrong)\n", kHistory, exact ? "yes" : "NO",
                count, wrong);

    writer.join();
    DosEnterCritSec();
    TermApp(win);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    // DosExit ends the process at once, without destructors: the X server
    // this bench started is stopped first.
    display.end();
    std::fflush(stdout);
    DosExit(EXIT_PROCESS, exact ? 0 : 1);
}
