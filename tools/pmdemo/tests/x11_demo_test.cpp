// pmdemo on a private Xvfb server: the window is found by its title, its
// image is read back through Xlib and checked pixel by pixel, a damaged area
// is repainted and nothing else, and the keyboard and the window manager's
// close request end the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "x11_client.h"
#include "x11_xvfb.h"

namespace {

using pm::x11::testing::wait_until;
using pm::x11::testing::XClient;
using pm::x11::testing::Xvfb;

constexpr const char* kTitle = "Velmora PM Demo";
constexpr unsigned long kWhite = 0xFFFFFF;

bool dark(unsigned long p) { return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; }

// The demo as a child process on the test's display.
class Demo {
public:
    bool start(const std::string& display) {
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("PM_BACKEND");
            execl(PMDEMO_BIN, PMDEMO_BIN, static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid_ > 0;
    }
    // Exit status, -1 when it did not end within the wait limit (it is then killed).
    int wait_exit() {
        int result = -1;
        wait_until([&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
            pid_ = -1;
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        });
        return result;
    }
    ~Demo() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

class Image {
public:
    Image(Display* d, Window w, int width, int height)
        : img_(XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap)),
          width_(width),
          height_(height) {}
    ~Image() {
        if (img_) XDestroyImage(img_);
    }
    bool ok() const { return img_ != nullptr; }
    unsigned long at(int x, int y) const { return XGetPixel(img_, x, y) & 0xFFFFFF; }
    int count(int x0, int y0, int x1, int y1, const std::function<bool(unsigned long)>& pred) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x)
                if (pred(at(x, y))) ++n;
        return n;
    }

private:
    XImage* img_;
    int width_, height_;
};

class DemoOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << "cannot start Xvfb: " << server_.error();
        x_ = std::make_unique<XClient>(server_.display());
        dpy_ = x_->dpy();
        ASSERT_NE(dpy_, nullptr);
        ASSERT_TRUE(demo_.start(server_.display()));
        window_ = x_->find_top_level(kTitle);
        ASSERT_NE(window_, 0u) << "no mapped window titled \"" << kTitle << "\" appeared";
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(dpy_, window_, &a));
        width_ = a.width;
        height_ = a.height;
    }
    // Every test drives the demo through the window it has: no X error on the way.
    void TearDown() override {
        if (x_ && dpy_ != nullptr) {
            EXPECT_EQ(x_->error_report(), "");
        }
    }

    // Top of the client: the first white pixel of the right-hand column,
    // which the menu bar (pale grey with a dark bottom line) does not have.
    int client_top(const Image& img) const {
        for (int y = 0; y < height_; ++y)
            if (img.at(width_ - 3, y) == kWhite) return y;
        return -1;
    }

    // Waits until the demo has painted its menu bar and client.
    bool painted() {
        return wait_until([this] {
            Image img(dpy_, window_, width_, height_);
            int top = img.ok() ? client_top(img) : -1;
            return top > 0 && img.count(0, top, 260, top + 100, dark) > 50;
        });
    }

    void send_key(KeySym sym, unsigned state) { x_->type_key(window_, sym, state); }
    // A key that ends the demo: the window may be gone before its release is sent.
    void send_last_key(KeySym sym, unsigned state) { x_->type_key(window_, sym, state, XClient::Input::MayClose); }
    std::string property(const char* name, const char* type) { return x_->text_property(window_, name, type); }

    Xvfb server_;
    std::unique_ptr<XClient> x_;
    Demo demo_;
    Display* dpy_ = nullptr;  // x_'s connection
    Window window_ = 0;
    int width_ = 0, height_ = 0;
};

TEST_F(DemoOnX11, ShowsTitleMenuBarAndWhiteClient) {
    EXPECT_EQ(property("WM_NAME", "STRING"), kTitle);
    EXPECT_EQ(property("_NET_WM_NAME", "UTF8_STRING"), kTitle);
    ASSERT_TRUE(painted()) << "the demo did not paint its client";

    Image img(dpy_, window_, width_, height_);
    ASSERT_TRUE(img.ok());
    const int top = client_top(img);
    ASSERT_GT(top, 8) << "no menu bar above the client";
    ASSERT_LT(top, 60);
    // Menu bar: pale grey background with the dark text "File  Help" at its left.
    EXPECT_GT(img.count(0, 0, width_, top, [](unsigned long p) { return p == 0xCCCCCC; }), width_ * top / 2);
    EXPECT_GT(img.count(0, 0, 120, top - 2, dark), 20) << "no menu bar text";
    EXPECT_EQ(img.count(200, 0, width_, top - 2, dark), 0) << "menu bar text beyond its two items";
    // Client: white everywhere below its text and colour swatches.
    EXPECT_EQ(img.count(0, top + 110, width_, height_, [](unsigned long p) { return p != kWhite; }), 0);
    EXPECT_EQ(img.count(300, top, width_, top + 110, [](unsigned long p) { return p != kWhite; }), 0);
    // The text lines and the swatches of the standard colours are there.
    EXPECT_GT(img.count(0, top, 260, top + 100, dark), 50);
    EXPECT_GT(img.count(0, top, 260, top + 110, [](unsigned long p) { return p == 0xFF0000; }), 20);
    EXPECT_GT(img.count(0, top, 260, top + 110, [](unsigned long p) { return p == 0x0000FF; }), 20);

    // F3 is the Exit accelerator: the program ends normally.
    send_last_key(XK_F3, 0);
    EXPECT_EQ(demo_.wait_exit(), 0);
}

TEST_F(DemoOnX11, RepaintsOnlyTheDamagedArea) {
    ASSERT_TRUE(painted());
    int top = 0;
    {
        Image img(dpy_, window_, width_, height_);
        top = client_top(img);
    }
    ASSERT_GT(top, 0);
    // Another client blackens the client's text area, then damages its left half.
    GC gc = XCreateGC(dpy_, window_, 0, nullptr);
    XSetForeground(dpy_, gc, 0);
    XFillRectangle(dpy_, window_, gc, 0, top, 300, 110);
    XFreeGC(dpy_, gc);
    XClearArea(dpy_, window_, 0, top, 150, 110, True);
    XSync(dpy_, False);

    const bool repainted = wait_until([&] {
        Image img(dpy_, window_, width_, height_);
        // The damaged half shows the demo's text again (white with dark ink).
        return img.count(0, top, 150, top + 100, dark) > 20 &&
               img.count(0, top, 150, top + 110, [](unsigned long p) { return p == kWhite; }) > 150 * 50;
    });
    EXPECT_TRUE(repainted) << "the damaged area was not repainted";
    // Wait a little longer: the undamaged half must stay as the other client
    // left it (a repaint that must not come has no condition to wait for).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Image img(dpy_, window_, width_, height_);
    EXPECT_EQ(img.count(150, top, 300, top + 110, [](unsigned long p) { return p != 0; }), 0)
        << "an area that was not damaged was painted again";
}

TEST_F(DemoOnX11, MenuAndAcceleratorWorkFromTheKeyboard) {
    ASSERT_TRUE(painted());
    auto title_becomes = [this](const std::string& want) {
        return wait_until([&] { return property("WM_NAME", "STRING") == want; });
    };
    // Alt+F opens File, Enter chooses its first item, Say hello.
    send_key(XK_f, Mod1Mask);
    send_key(XK_Return, 0);
    EXPECT_TRUE(title_becomes(std::string(kTitle) + " - hello 1")) << property("WM_NAME", "STRING");
    // Ctrl+H is its accelerator.
    send_key(XK_h, ControlMask);
    EXPECT_TRUE(title_becomes(std::string(kTitle) + " - hello 2")) << property("WM_NAME", "STRING");
    EXPECT_EQ(property("_NET_WM_NAME", "UTF8_STRING"), std::string(kTitle) + " - hello 2");
    send_last_key(XK_F3, 0);
    EXPECT_EQ(demo_.wait_exit(), 0);
}

TEST_F(DemoOnX11, CloseRequestOfTheWindowManagerEndsTheProgram) {
    ASSERT_TRUE(painted());
    x_->request_close(window_);
    EXPECT_EQ(demo_.wait_exit(), 0);
}

}  // namespace
