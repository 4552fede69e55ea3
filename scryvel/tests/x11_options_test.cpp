// Saved options end to end on a private Xvfb server with the real snoop-pipe
// server: a first run names its pipe, then the history size, the font and the
// window's position are changed and saved through the menu, the keyboard and
// the window manager's move; the viewer started again shows them all (its
// title, its place, the marked lines' height in its image, the number of lines
// it keeps) and connects to the saved pipe. SIGTERM, SIGINT and SIGHUP end a
// viewer as Exit does, whatever it shows: its slot is free for the next one
// and the profile is as it was.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "viewer_x11_fixture.h"
#include "window_image.h"

namespace {

namespace fs = std::filesystem;
using pm::x11::testing::wait_until;
using pm::x11::testing::XClient;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Dezaz Iruve #1";
constexpr const char* kPipe = "\\pipe\\e2esave";
constexpr std::uint32_t kCyan = 0x00FFFF, kWhite = 0xFFFFFF;
constexpr int kMovedX = 37, kMovedY = 41;

class SavedOptionsOnX11 : public ViewerOnX11Fixture {
protected:
    void start_viewer(ChildProcess& viewer, std::vector<std::string> args = {}) {
        ViewerOnX11Fixture::start_viewer(viewer, std::move(args));
    }
    void start_server(ChildProcess& server) { ViewerOnX11Fixture::start_server(server, kPipe, "hello"); }
    // A mapped top-level window other than `except` whose name is `title`.
    Window find_window(const std::string& title, Window except = 0) {
        Window found = 0;
        wait_until([&] {
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x_->dpy(), DefaultRootWindow(x_->dpy()), &root, &parent, &kids, &n)) return false;
            for (unsigned i = 0; i < n && found == 0; ++i) {
                XWindowAttributes a{};
                if (kids[i] == except || !XGetWindowAttributes(x_->dpy(), kids[i], &a) || a.map_state != IsViewable)
                    continue;
                if (x_->wm_name(kids[i]) == title) found = kids[i];
            }
            if (kids != nullptr) XFree(kids);
            return found != 0;
        });
        // Windows that went away while they were looked at are no fault.
        x_->clear_errors();
        return found;
    }
    // Answers the message box that the viewer shows with its title.
    void confirm_box(Window main = 0, const std::string& title = kTitle) {
        const Window box = find_window(title, main);
        ASSERT_NE(box, 0u) << "no message box";
        x_->type_key(box, XK_Return, 0, XClient::Input::MayClose);
        ASSERT_TRUE(gone(box));
    }
    // A run of cyan (marked lines) down the middle of the list.
    struct Band {
        int top;
        int height;
    };
    static std::vector<Band> bands(const WindowImage& img) {
        std::vector<Band> out;
        if (img.ok()) img.runs_in_column(img.width / 2, kCyan, [&](int top, int run) { out.push_back({top, run}); });
        return out;
    }
    static std::string describe(const std::vector<Band>& seen) {
        std::string list;
        for (const Band& b : seen) list += std::to_string(b.height) + "@" + std::to_string(b.top) + " ";
        return list.empty() ? "none" : list;
    }
    // Whether rows [from, to) of the image have black (text) in their left
    // half, where the list's texts start.
    static bool ink_in_rows(const WindowImage& img, int from, int to) {
        for (int y = std::max(from, 0); y < std::min(to, img.height); ++y)
            for (int x = 0; x < img.width / 2; ++x)
                if (img.at(x, y) == 0) return true;
        return false;
    }
    // Waits until one image of the list fits, and leaves its bands in `seen`.
    // All is read from one image: a list being repainted shows some rows new
    // and some old, and a later image may show another state.
    bool shows(Window w, const std::function<bool(const WindowImage&, const std::vector<Band>&)>& fits,
               std::vector<Band>& seen, const std::string& wanted) {
        const bool ok = wait_until([&] {
            WindowImage img(x_->dpy(), w);
            seen = bands(img);
            return img.ok() && fits(img, seen);
        });
        if (!ok) ADD_FAILURE() << "wanted " << wanted << ", saw: " << describe(seen);
        return ok;
    }
    // Waits until the list shows `count` bands, all of one height that
    // `height_ok` accepts.
    bool shows_bands(
        Window w, std::size_t count, const std::function<bool(int)>& height_ok = [](int) { return true; }) {
        std::vector<Band> seen;
        return shows(
            w,
            [&](const WindowImage&, const std::vector<Band>& b) {
                if (b.size() != count) return false;
                for (const Band& x : b)
                    if (x.height != b[0].height || !height_ok(x.height)) return false;
                return true;
            },
            seen, std::to_string(count) + " bands of one fitting height");
    }
    // The dialog the viewer opened: a mapped window without a name.
    Window dialog(Window main) { return find_window("", main); }
};

TEST_F(SavedOptionsOnX11, OptionsSavedInOneRunAreAppliedInTheNext) {
    ChildProcess server;
    start_server(server);

    // First run: the first-run notice, then the pipe name dialog.
    ChildProcess first;
    start_viewer(first);
    confirm_box();
    const Window pipe_dialog = dialog(0);
    ASSERT_NE(pipe_dialog, 0u) << "no pipe name dialog";
    type(pipe_dialog, kPipe);  // replaces the selected name
    x_->type_key(pipe_dialog, XK_Return, 0, XClient::Input::MayClose);
    ASSERT_TRUE(gone(pipe_dialog));
    const Window main = find_window(kTitle);
    ASSERT_NE(main, 0u) << "no main window titled " << kTitle;

    server.write("!one\nplain\n!two\n");
    std::vector<Band> seen;
    ASSERT_TRUE(shows(
        main,
        [](const WindowImage&, const std::vector<Band>& b) { return b.size() == 2 && b[0].height == b[1].height; },
        seen, "two marked lines of one height"))
        << "the lines did not come over the pipe named in the first run";
    const int default_height = seen[0].height;
    const int list_top = seen[0].top;  // "!one" is the list's first row

    // History size 3, through the Options menu.
    x_->type_key(main, XK_o, Mod1Mask);
    x_->type_key(main, XK_l, 0);
    const Window log_dialog = dialog(main);
    ASSERT_NE(log_dialog, 0u) << "no history size dialog";
    type(log_dialog, "3");
    x_->type_key(log_dialog, XK_Return, 0, XClient::Input::MayClose);
    ASSERT_TRUE(gone(log_dialog));

    // The last face and its largest size, through Alt+F.
    x_->type_key(main, XK_f, Mod1Mask);
    const Window font_dialog = find_window("Set Font", main);
    ASSERT_NE(font_dialog, 0u) << "no Set Font dialog";
    x_->type_key(font_dialog, XK_End, 0);
    x_->type_key(font_dialog, XK_Tab, 0);
    x_->type_key(font_dialog, XK_End, 0);
    x_->type_key(font_dialog, XK_Return, 0, XClient::Input::MayClose);
    ASSERT_TRUE(gone(font_dialog));

    // Moved by the window manager, then saved. History size 3 keeps the
    // last three lines: two marked ones together, one band of two lines.
    XMoveWindow(x_->dpy(), main, kMovedX, kMovedY);
    XSync(x_->dpy(), False);
    server.write("!three\n!four\nplain\n");
    // The font applies while the dialog is open (the face's own size first,
    // then the largest), and when the dialog is gone the list may not yet
    // have been repainted in the last one. The lines come after it, so an
    // image of all three shows its rows: "!three" and "!four" as one band
    // at the list's top, two rows high, then "plain" in the row below, the
    // last one painted, then an empty row. Other images show other bands
    // (two for "!one" "plain" "!two"; one lower down for "plain" "!two"
    // "!three"), or below the band no text ("!two" "!three" "!four", a last
    // row not yet painted) or text over two rows (the top of "!one" "plain"
    // "!two" repainted in the new font).
    int font_height = 0;
    ASSERT_TRUE(shows(
        main,
        [&](const WindowImage& img, const std::vector<Band>& b) {
            if (b.size() != 1 || b[0].top != list_top || b[0].height % 2 != 0 || b[0].height == 2 * default_height)
                return false;
            font_height = b[0].height / 2;
            const int below = b[0].top + b[0].height;
            for (int y = below; y < below + 2 * font_height; ++y)
                if (y >= img.height || img.at(img.width / 2, y) != kWhite) return false;
            return ink_in_rows(img, below, below + font_height) &&
                   !ink_in_rows(img, below + font_height, below + 2 * font_height);
        },
        seen, "two marked rows at the list's top (" + std::to_string(list_top) + "), then a text row and an empty one"))
        << "not the last three lines in the new font";
    x_->type_key(main, XK_o, Mod1Mask);
    x_->type_key(main, XK_s, 0);
    confirm_box(main);  // "ProfileData saved ok."
    x_->type_key(main, XK_F3, 0, XClient::Input::MayClose);
    EXPECT_EQ(first.wait_exit(30s), 0);

    ASSERT_TRUE(fs::exists(runtime_ + "/velmora/os2.ini")) << "no profile written";

    // Second run: no first-run notice; everything as saved.
    ChildProcess second;
    start_viewer(second);
    const Window again = find_window(kTitle);
    ASSERT_NE(again, 0u);
    int x = -1, y = -1;
    Window child = 0;
    ASSERT_TRUE(wait_until([&] {
        XTranslateCoordinates(x_->dpy(), again, DefaultRootWindow(x_->dpy()), 0, 0, &x, &y, &child);
        return x == kMovedX && y == kMovedY;
    })) << "the window is at "
        << x << "," << y;
    server.write("!six\n!seven\nplain\n");
    EXPECT_TRUE(shows_bands(again, 1, [&](int h) { return h == 2 * font_height; }));
    x_->type_key(again, XK_F3, 0, XClient::Input::MayClose);
    EXPECT_EQ(second.wait_exit(30s), 0);
    EXPECT_EQ(x_->error_report(), "");
}

std::string file_bytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

TEST_F(SavedOptionsOnX11, ANameThatCannotBeAPipeIsRefusedInTheFirstRunDialog) {
    ChildProcess viewer;
    start_viewer(viewer);
    confirm_box();
    const Window pipe_dialog = dialog(0);
    ASSERT_NE(pipe_dialog, 0u) << "no pipe name dialog";
    type(pipe_dialog, "--help");
    x_->type_key(pipe_dialog, XK_Return, 0);
    confirm_box();  // why the name is refused
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(x_->dpy(), pipe_dialog, &a) && a.map_state == IsViewable) << "the dialog closed";
    type(pipe_dialog, kPipe);  // replaces the refused name, selected again
    x_->type_key(pipe_dialog, XK_Return, 0, XClient::Input::MayClose);
    ASSERT_TRUE(gone(pipe_dialog));
    const Window main = find_window(kTitle);
    ASSERT_NE(main, 0u);
    x_->type_key(main, XK_F3, 0, XClient::Input::MayClose);
    EXPECT_EQ(viewer.wait_exit(30s), 0);
    const std::string profile = file_bytes(runtime_ + "/velmora/os2.ini");
    EXPECT_NE(profile.find(kPipe), std::string::npos) << "the good name is saved";
    EXPECT_EQ(profile.find("--help"), std::string::npos) << "the refused name is not";
    EXPECT_EQ(x_->error_report(), "");
}

TEST_F(SavedOptionsOnX11, TerminationSignalsEndAViewerAsExitDoesAndFreeItsSlot) {
    // Slot 1, named at its first run; slot 2 beside it keeps the slot table.
    ChildProcess first, beside;
    start_viewer(first);
    confirm_box();
    Window pipe_dialog = dialog(0);
    ASSERT_NE(pipe_dialog, 0u) << "no pipe name dialog";
    type(pipe_dialog, kPipe);
    x_->type_key(pipe_dialog, XK_Return, 0, XClient::Input::MayClose);
    ASSERT_TRUE(gone(pipe_dialog));
    ASSERT_NE(find_window(kTitle), 0u);
    start_viewer(beside, {kPipe});
    confirm_box(0, "Dezaz Iruve #2");
    pipe_dialog = dialog(0);
    ASSERT_NE(pipe_dialog, 0u) << "no pipe name dialog for slot 2";
    x_->type_key(pipe_dialog, XK_Return, 0, XClient::Input::MayClose);
    ASSERT_TRUE(gone(pipe_dialog));
    ASSERT_NE(find_window("Dezaz Iruve #2"), 0u);
    const std::string profile = runtime_ + "/velmora/os2.ini";
    const std::string saved = file_bytes(profile);
    ASSERT_FALSE(saved.empty());

    // Running: SIGTERM ends it with 0, and the next viewer takes slot 1 with
    // its saved options (no first-run notice).
    ASSERT_TRUE(first.signal(SIGTERM));
    EXPECT_EQ(first.wait_exit(30s), 0);
    ChildProcess next;
    start_viewer(next);
    const Window again = find_window(kTitle);
    ASSERT_NE(again, 0u) << "the next viewer did not get slot 1";

    // A third viewer ended by a signal while its first-run notice is up, then
    // one while its pipe name dialog is up: slot 3 stays free, nothing saved.
    struct During {
        int sig;
        bool in_dialog;
    };
    for (const During d : {During{SIGINT, false}, During{SIGHUP, true}}) {
        SCOPED_TRACE(d.sig);
        ChildProcess third;
        start_viewer(third);
        if (d.in_dialog) {
            confirm_box(0, "Dezaz Iruve #3");
            ASSERT_NE(dialog(0), 0u) << "no pipe name dialog for slot 3";
        } else {
            ASSERT_NE(find_window("Dezaz Iruve #3"), 0u) << "no first-run notice for slot 3";
        }
        ASSERT_TRUE(third.signal(d.sig));
        EXPECT_EQ(third.wait_exit(30s), 0);
    }
    ASSERT_TRUE(next.signal(SIGINT));
    EXPECT_EQ(next.wait_exit(30s), 0);
    ASSERT_TRUE(beside.signal(SIGHUP));
    EXPECT_EQ(beside.wait_exit(30s), 0);
    EXPECT_TRUE(file_bytes(profile) == saved) << "a signal changed the profile";
    x_->clear_errors();
    EXPECT_EQ(x_->error_report(), "");
}

}  // namespace
