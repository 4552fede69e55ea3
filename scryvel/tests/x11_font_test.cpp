// A real font change on X11 (a private Xvfb server with the X core bitmap
// fonts): the history list's items take the new font's maximum baseline
// extent as their height, seen in the window's pixels. The viewer runs in a
// child process, as its reader thread lives until the process ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framework/font_dialog.h"
#include "framework/report.h"
#include "isolated.h"
#include "scryvel/history.h"
#include "scryvel/main_window.h"
#include "scryvel/reader.h"
#include "scryvel/snoop_instance.h"
#include "window_image.h"
#include "x11_client.h"
#include "x11_xvfb.h"

namespace {

using pm::x11::testing::wait_until;
using pm::x11::testing::XClient;
using pm::x11::testing::Xvfb;
using namespace std::chrono_literals;

// Runs the viewer in a child process, feeds it marked lines and measures their cyan bands in the
// window's image, before and after a font change. The child's own thread is the message loop: the
// viewer handles its queued messages only while pump_until dispatches them, so each wait for
// pixels goes through it. Checks report to Isolated, and the exit code carries the verdict.
constexpr std::uint32_t kCyan = 0x00FFFF;

// Dispatches the viewer's messages until `done` holds or the time is up.
bool pump_until(APPWIN* win, const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    QMSG q;
    // The condition is tested before the time, so one that already holds succeeds without
    // dispatching anything.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        if (WinPeekMsg(win->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
            // WM_QUIT is taken off the queue and dropped; only the condition or the time limit
            // ends the loop.
            if (q.msg != WM_QUIT) WinDispatchMsg(win->app->hab, &q);
        } else {
            // Yields while the queue is empty, so that waiting does not spin.
            DosSleep(1);
        }
    }
    return true;
}

// The heights of the cyan bands (marked lines) down the middle of the list.
std::vector<int> marked_bands(XClient& x, Window w) {
    std::vector<int> bands;
    WindowImage img(x.dpy(), w);
    // Touching marked rows would merge into one run, so a band is one line's height only if an
    // unmarked line separates them. An image that could not be read gives no bands, and the caller
    // tries again.
    if (img.ok()) img.runs_in_column(img.width / 2, kCyan, [&](int, int run) { bands.push_back(run); });
    return bands;
}

TEST(ViewerFontsOnX11, AFontChangeGivesTheListItemsTheFontsMaximumBaselineExtent) {
    // Started outside the child, which reaches the server through DISPLAY.
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.start()) << "cannot start Xvfb: " << xvfb.error();
    Isolated::run(
        [&](Isolated& t) {
            char dir[] = "/tmp/x11font-XXXXXX";
            ::mkdtemp(dir);
            ::setenv("XDG_RUNTIME_DIR", dir, 1);
            ::setenv("XDG_CONFIG_HOME", dir, 1);
            ::setenv("DISPLAY", xvfb.display().c_str(), 1);
            ::unsetenv("PM_BACKEND");
            const std::string objects = std::string(dir) + "/os2";  // no slot: the defaults
            ::mkdir(objects.c_str(), 0700);
            ::chmod(objects.c_str(), 0777);
            const char* argv[] = {"scryvel", "\\pipe\\x11fonttest", nullptr};
            // The environment above has to be in place before the viewer starts up and reads it.
            InitSnoop(2, const_cast<char**>(argv));
            RegisterSnoopResources();
            APPWIN* win = InitApp("Dezaz Iruve", &kMainWindow);
            if (!t.check(win != nullptr, "no window")) return;
            WinShowWindow(win->hwndFrame, TRUE);
            XClient x(xvfb.display());
            Window w = 0;
            // The condition also stores the window it finds; w stays 0 if the time runs out.
            pump_until(win, [&] { return (w = x.find_top_level("Dezaz Iruve #0", 0)) != 0; });
            if (!t.check(w != 0, "the window is not on the display")) return;
            // The plain line keeps the two marked ones apart, so two bands are expected.
            for (const char* line : {"!first", "plain", "!third"}) AddHistoryLine(&sn, line);

            // Copied as a number, because the font change alters what win->pfm reports.
            const int before = win->pfm->lMaxBaselineExt;
            std::vector<int> bands;
            t.check(pump_until(win,
                               [&] {
                                   bands = marked_bands(x, w);
                                   return bands.size() == 2 && bands[0] == before;
                               }),
                    "marked lines of the default font's height " + std::to_string(before) + " never showed");

            // A usable font of another height: the largest of the list.
            SHORT count = 0;
            FONTMETRICS* list = QueryFontList(win, &count);
            LONG hres = 0, vres = 0;
            DevQueryCaps(win->hdc, CAPS_HORIZONTAL_FONT_RES, 1, &hres);
            DevQueryCaps(win->hdc, CAPS_VERTICAL_FONT_RES, 1, &vres);
            const FONTMETRICS* pick = nullptr;
            for (SHORT i = 0; i < count; ++i) {
                const FONTMETRICS& fm = list[i];
                // Skips outline fonts and those made for a resolution other than the window's
                // device.
                if ((fm.fsDefn & FM_DEFN_OUTLINE) || fm.sXDeviceRes != hres || fm.sYDeviceRes != vres) continue;
                // At least 4 pels taller than the old font, so the change shows clearly, and at
                // most 40: from 16, heights 20 to 40 qualify.
                if (fm.lMaxBaselineExt > 40 || fm.lMaxBaselineExt < before + 4) continue;
                // pick points into the list, so the list must not be freed before the last use of
                // pick.
                if (pick == nullptr || fm.lMaxBaselineExt > pick->lMaxBaselineExt) pick = &fm;
            }
            if (!t.check(pick != nullptr, "no usable font of another height")) return;
            SetFontFromMetrics(win, pick, 0, FALSE);
            // Sent, not posted: the window has handled the message by the time the new height is
            // read below.
            WinSendMsg(win->hwndClient, UM_FONTCHANGED, nullptr, nullptr);
            const int after = win->pfm->lMaxBaselineExt;
            t.check(after == pick->lMaxBaselineExt && after != before, "the client font did not change");
            t.check(pump_until(win,
                               [&] {
                                   bands = marked_bands(x, w);
                                   // Both bands must have the new height, so an image caught
                                   // halfway through repainting does not pass.
                                   return bands.size() == 2 && bands[0] == after && bands[1] == after;
                               }),
                    "marked lines of the new font's height " + std::to_string(after) + " never showed; bands " +
                        (bands.empty() ? std::string("none") : std::to_string(bands[0])));
            SafeFree(list);
            t.check(x.error_report().empty(), x.error_report());
            // Ends the whole process here instead of returning from the step, with 1 if a check
            // failed.
            DosExit(EXIT_PROCESS, t.failed() ? 1 : 0);
        },
        120s);
}

}  // namespace
