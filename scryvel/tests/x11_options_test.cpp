// Saved options end to end on a private Xvfb server with the real snoop-pipe
// server: a first run names its pipe, then the history size, the font and the
// window's position are changed and saved through the menu, the keyboard and
// the window manager's move; the viewer started again shows them all (its
// title, its place, the marked lines' height in its image, the number of lines
// it keeps) and connects to the saved pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "window_image.h"
#include "x11_client.h"
#include "x11_xvfb.h"

namespace {

namespace fs = std::filesystem;
using pm::x11::testing::wait_until;
using pm::x11::testing::XClient;
using pm::x11::testing::Xvfb;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Dezaz Iruve #1";
constexpr const char* kPipe = "\\pipe\\e2esave";
constexpr std::uint32_t kCyan = 0x00FFFF;
constexpr int kMovedX = 37, kMovedY = 41;

class SavedOptionsOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.start()) << "cannot start Xvfb: " << xvfb_.error();
        x_ = std::make_unique<XClient>(xvfb_.display());
        ASSERT_NE(x_->dpy(), nullptr);
        char dir[] = "/tmp/options-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void start_viewer(ChildProcess& viewer) {
        ASSERT_TRUE(viewer.start(SCRYVEL_BIN, {.args = {}, .env = {{"DISPLAY", xvfb_.display()},
                                                       {"XDG_RUNTIME_DIR", dir_},
                                                       {"XDG_CONFIG_HOME", dir_},
                                                       {"PM_BACKEND", "x11"}},
                                               .stderr_file = dir_ + "/viewer.err"}));
    }
    void start_server(ChildProcess& server) {
        ASSERT_TRUE(server.start(SNOOPSERVE_BIN, {.args = {"-p", kPipe, "-g", "hello", "--wait"},
                                                  .env = {{"XDG_RUNTIME_DIR", dir_}},
                                                  .stdin_pipe = true,
                                                  .stderr_file = dir_ + "/server.err"}));
    }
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
    void type(Window w, const std::string& text) {
        for (char c : text) {
            const KeySym sym = c == '\\' ? XK_backslash : static_cast<KeySym>(static_cast<unsigned char>(c));
            x_->type_key(w, sym, 0);
        }
    }
    // Answers the message box that the viewer shows with its title.
    void confirm_box(Window main = 0) {
        const Window box = find_window(kTitle, main);
        ASSERT_NE(box, 0u) << "no message box";
        x_->type_key(box, XK_Return, 0, XClient::Input::MayClose);
        ASSERT_TRUE(gone(box));
    }
    // Waits until the window is unmapped or destroyed.
    bool gone(Window w) {
        const bool ok = wait_until([&] {
            XWindowAttributes a{};
            return !XGetWindowAttributes(x_->dpy(), w, &a) || a.map_state != IsViewable;
        });
        x_->clear_errors();   // asking after a window that is gone is an error
        return ok;
    }
    // Heights of the cyan bands (marked lines) down the middle of the list.
    std::vector<int> bands(Window w) {
        std::vector<int> out;
        WindowImage img(x_->dpy(), w);
        if (img.ok()) img.runs_in_column(img.width / 2, kCyan, [&](int, int run) { out.push_back(run); });
        return out;
    }
    // Waits until the list shows `count` bands, all of one height that
    // `height_ok` accepts.
    bool shows_bands(Window w, std::size_t count, const std::function<bool(int)>& height_ok = [](int) { return true; }) {
        std::vector<int> seen;
        const bool ok = wait_until([&] {
            seen = bands(w);
            if (seen.size() != count) return false;
            for (int h : seen)
                if (h != seen[0] || !height_ok(h)) return false;
            return true;
        });
        if (!ok) {
            std::string list;
            for (int h : seen) list += std::to_string(h) + " ";
            ADD_FAILURE() << "wanted " << count << " bands of one fitting height, saw: " << list;
        }
        return ok;
    }
    // The dialog the viewer opened: a mapped window without a name.
    Window dialog(Window main) { return find_window("", main); }

    Xvfb xvfb_;
    std::unique_ptr<XClient> x_;
    std::string dir_;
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
    type(pipe_dialog, kPipe);   // replaces the selected name
    x_->type_key(pipe_dialog, XK_Return, 0, XClient::Input::MayClose);
    ASSERT_TRUE(gone(pipe_dialog));
    const Window main = find_window(kTitle);
    ASSERT_NE(main, 0u) << "no main window titled " << kTitle;

    server.write("!one\nplain\n!two\n");
    ASSERT_TRUE(shows_bands(main, 2)) << "the lines did not come over the pipe named in the first run";
    const int default_height = bands(main)[0];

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
    ASSERT_TRUE(shows_bands(main, 1, [&](int h) { return h % 2 == 0 && h != 2 * default_height; }))
        << "not the last three lines in the new font";
    const int font_height = bands(main)[0] / 2;
    x_->type_key(main, XK_o, Mod1Mask);
    x_->type_key(main, XK_s, 0);
    confirm_box(main);   // "ProfileData saved ok."
    x_->type_key(main, XK_F3, 0, XClient::Input::MayClose);
    EXPECT_EQ(first.wait_exit(30s), 0);

    ASSERT_TRUE(fs::exists(dir_ + "/velmora/os2.ini")) << "no profile written";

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
    })) << "the window is at " << x << "," << y;
    server.write("!six\n!seven\nplain\n");
    EXPECT_TRUE(shows_bands(again, 1, [&](int h) { return h == 2 * font_height; }));
    x_->type_key(again, XK_F3, 0, XClient::Input::MayClose);
    EXPECT_EQ(second.wait_exit(30s), 0);
    EXPECT_EQ(x_->error_report(), "");
}

}  // namespace
