// Makes the README's pictures of the viewer: on a private Xvfb server, a
// snoop-pipe server sends a BBS node's log, a viewer in slot 1 (with saved
// options) shows it, and its window and its Set Font dialog are written as
// PNG files. Usage: scryvel_screenshots OUTPUT-DIRECTORY (see
// scripts/screenshots.sh).
#include <sys/stat.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "pm/pm.h"
#include "scryvel/initparms.h"
#include "window_image.h"
#include "x11_client.h"
#include "x11_xvfb.h"

namespace {

namespace fs = std::filesystem;
using pm::x11::testing::wait_until;
using pm::x11::testing::XClient;
using pm::x11::testing::Xvfb;
using namespace std::chrono_literals;

// The viewer's window is found by this title, whose number is the slot; it must agree with the
// InitParms#1 record.
constexpr const char* kTitle = "Dezaz Iruve #1";
// Given to the server as an argument and to the viewer through its saved record, so that both use
// the same pipe.
constexpr const char* kPipe = "\\pipe\\node1";
constexpr std::uint32_t kCyan = 0x00FFFF;

// Exactly two lines start with '!', and make() waits for two cyan bands. Adding or removing such a
// line means changing that count too.
constexpr const char* kLog =
    "14:02:11 Caller: Mara Quillon, Port Vessa (2400 baud)\n"
    "14:02:13 Security level 20, 60 minutes left\n"
    "14:02:40 Read 12 messages in 'FIDO.SYSOP'\n"
    "!14:03:02 Chat request: \"Is the new nodelist in yet?\"\n"
    "14:03:55 Downloading NODELIST.A99 (ZModem)\n"
    "14:05:21 Transfer complete, 212,480 bytes, 1,693 cps\n"
    "14:05:30 Entered message #418 in 'LOCAL.GENERAL'\n"
    "!14:06:12 Paged the sysop (2nd time)\n"
    "14:06:40 Logoff, 4 minutes online\n"
    "14:07:02 Waiting for a call\n";

// The record a Save Options of slot 1 would have written.
bool seed_profile(const std::string& config) {
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Fields not set below stay zero, so fsSel asks for no bold or italic.
    INITPARMS p{};
    std::snprintf(p.szPipe, sizeof p.szPipe, "%s", kPipe);
    // The viewer looks the face up without regard to case.
    std::snprintf(p.szFacename, sizeof p.szFacename, "%s", "courier");
    // In tenths of a point, so 12 points.
    p.sPointSize = 120;
    // The order is height, width, y, x: 620 x 360 at 40,300. Its far edges are at 660 both ways,
    // inside the 1024 x 768 screen, so the viewer has no need to move it.
    p.swp = SWP{SWP_SIZE | SWP_MOVE, 360, 620, 300, 40, 0, 0};
    p.usHistory = 100;
    p.usVersion = kInitParmsVersion;
    unsigned char bytes[kInitParmsSize];
    EncodeInitParms(p, bytes);
    // The viewer refuses a record of any other size, so the whole encoded buffer is written.
    return WinWriteProfileData(1, "Scryvel", "InitParms#1", bytes, sizeof bytes) != FALSE;
}

Window find_window(XClient& x, const std::string& title) { return x.find_top_level(title); }

// Returns false so that a caller can report and give up in one statement.
bool fail(const char* what) {
    std::fprintf(stderr, "scryvel_screenshots: %s\n", what);
    return false;
}

// The order matters: the profile is written before the viewer starts and reads it, and the log is
// sent once the viewer's window exists.
bool make(const fs::path& out) {
    Xvfb xvfb;
    if (!xvfb.start(1024, 768, 100)) return fail(("cannot start Xvfb: " + xvfb.error()).c_str());
    XClient x(xvfb.display());
    // An array and not a pointer to a literal, since mkdtemp writes the final name over the X's.
    char dir[] = "/tmp/scryvel-shots-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return fail("no scratch directory");
    const std::string scratch = dir;
    if (!seed_profile(scratch)) return fail("cannot write the profile");

    // Declared after the X server and the client, so on every return these two are destroyed
    // first.
    ChildProcess server, viewer;
    if (!server.start(SNOOPSERVE_BIN, {.args = {"-p", kPipe, "-g", "Velmora BBS node 1: snoop ready", "--wait"},
                                       .env = {{"XDG_RUNTIME_DIR", scratch}},
                                       .stdin_pipe = true,
                                       .stderr_file = {}}))
        return fail("cannot start snoopserve");
    // Started without arguments: the new scratch directory has no slot taken, so the viewer gets
    // slot 1 and reads the pipe name from the seeded record.
    if (!viewer.start(SCRYVEL_BIN, {.args = {},
                                    .env = {{"DISPLAY", xvfb.display()},
                                            {"XDG_RUNTIME_DIR", scratch},
                                            {"XDG_CONFIG_HOME", scratch},
                                            {"PM_BACKEND", "x11"}},
                                    .stdin_pipe = false,
                                    .stderr_file = {}}))
        return fail("cannot start scryvel");
    const Window main = find_window(x, kTitle);
    if (main == 0) return fail("the viewer's window did not appear");
    server.write(kLog);
    // Both marked lines are drawn.
    if (!wait_until([&] {
            // A new picture is taken on each try. The column 24 pixels from the right edge crosses
            // each marked line's cyan band once; an unreadable picture counts as no bands.
            WindowImage img(x.dpy(), main);
            int bands = 0;
            if (img.ok()) img.runs_in_column(img.width - 24, kCyan, [&](int, int) { ++bands; });
            return bands == 2;
        }))
        return fail("the log never showed");
    if (!WindowImage(x.dpy(), main).write_png((out / "scryvel-window.png").string()))
        return fail("cannot write scryvel-window.png");

    x.type_key(main, XK_f, Mod1Mask);
    const Window font_dialog = find_window(x, "Set Font");
    if (font_dialog == 0) return fail("the Set Font dialog did not appear");
    x.type_key(font_dialog, XK_Tab, 0);  // the size list takes the focus, as a user would look at it
    // The result is not checked, so a timeout here still goes on to the picture.
    wait_until([&] { return x.ink(font_dialog, {0, 0, 40, 40}, 0xCCCCCC) >= 0; });
    if (!WindowImage(x.dpy(), font_dialog).write_png((out / "scryvel-set-font.png").string()))
        return fail("cannot write scryvel-set-font.png");
    // The dialog is closed first, so that F3 then reaches the main window and ends the viewer.
    // Either window may vanish while its key is being sent, which MayClose allows for.
    x.type_key(font_dialog, XK_Escape, 0, XClient::Input::MayClose);
    x.type_key(main, XK_F3, 0, XClient::Input::MayClose);
    viewer.wait_exit(30s);
    // The server's input stays open until the wait for the viewer is over.
    server.close_input();
    server.wait_exit(30s);
    // With an error code the removal does not throw, so leftover scratch files cannot spoil a run
    // whose pictures are already written.
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return true;
}

}  // namespace

// Exits with 0 when both pictures are written, 1 when a step failed and 2 for a wrong argument
// count.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scryvel_screenshots OUTPUT-DIRECTORY\n");
        return 2;
    }
    fs::create_directories(argv[1]);
    return make(argv[1]) ? 0 : 1;
}
