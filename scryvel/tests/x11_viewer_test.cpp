// scryvel end to end on a private Xvfb server with the real snoop-pipe
// server: the window image read back shows the status line with the
// server's greeting, a marked line red on cyan and an unmarked line in the
// list's default colours; a server stopped and started again brings its new
// greeting; F3 and the window manager's close end the program with status 0.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "viewer_x11_fixture.h"
#include "window_image.h"

namespace {

using pm::x11::testing::wait_until;
using pm::x11::testing::XClient;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Dezaz Iruve #0";
constexpr const char* kPipe = "\\PIPE\\E2ESNOOP";
constexpr std::uint32_t kWhite = 0xFFFFFF, kPaleGray = 0xCCCCCC, kRed = 0xFF0000, kCyan = 0x00FFFF;
// Two greetings that tell themselves apart by their width alone: narrower
// and much wider than any status text of the viewer's own.
constexpr const char* kShortGreeting = "OK";
const std::string kWideGreeting(60, 'W');

bool dark(std::uint32_t p) { return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; }

using Image = WindowImage;

// The status line: the pale grey rows at the bottom of the window.
struct StatusRow {
    int top = -1, bottom = -1;  // rows, bottom exclusive
    int ink_left = -1, ink_right = -1;
    int ink_width() const { return ink_right < 0 ? 0 : ink_right - ink_left + 1; }
};

StatusRow find_status(const Image& img) {
    StatusRow s;
    int y = img.height - 1;
    // The bottom rows that are mostly pale grey, with any text in them.
    while (y >= 0 && img.count_row(y, [](std::uint32_t p) { return p == kPaleGray; }) < img.width / 2) --y;
    s.bottom = y + 1;
    while (y >= 0 && img.count_row(y, [](std::uint32_t p) { return p == kPaleGray || dark(p); }) > img.width * 9 / 10)
        --y;
    s.top = y + 1;
    for (int row = s.top; row < s.bottom; ++row)
        for (int x = 0; x < img.width; ++x)
            if (dark(img.at(x, row))) {
                s.ink_left = s.ink_left < 0 ? x : std::min(s.ink_left, x);
                s.ink_right = std::max(s.ink_right, x);
            }
    return s;
}

// Rows of the list (above the status line) by what they show.
struct ListLook {
    bool marked_red_on_cyan = false;    // a row band filled cyan with red text
    bool plain_black_on_white = false;  // a row with black text and white around it, no cyan
};

ListLook look_at_list(const Image& img, const StatusRow& status) {
    ListLook l;
    for (int y = 0; y < status.top; ++y) {
        const int cyan = img.count_row(y, [](std::uint32_t p) { return p == kCyan; });
        const int red = img.count_row(y, [](std::uint32_t p) { return p == kRed; });
        const int black = img.count_row(y, [](std::uint32_t p) { return p == 0; });
        const int white = img.count_row(y, [](std::uint32_t p) { return p == kWhite; });
        if (cyan > img.width / 2 && red > 3) l.marked_red_on_cyan = true;
        if (cyan == 0 && red == 0 && black > 3 && white > img.width / 2) l.plain_black_on_white = true;
    }
    return l;
}

class ViewerOnX11 : public ViewerOnX11Fixture {
protected:
    void SetUp() override {
        ViewerOnX11Fixture::SetUp();
        if (HasFatalFailure()) return;
        refuse_slots();
        start_viewer(viewer_, {kPipe});
        window_ = x_->find_top_level(kTitle);
        ASSERT_NE(window_, 0u) << "no window titled " << kTitle;
    }
    void start_server(ChildProcess& server, const std::string& greeting) {
        ViewerOnX11Fixture::start_server(server, kPipe, greeting);
    }
    // Waits until the window shows what `seen` looks for.
    bool window_shows(const std::function<bool(const Image&, const StatusRow&)>& seen) {
        return wait_until([&] {
            Image img(x_->dpy(), window_);
            if (!img.ok()) return false;
            const StatusRow s = find_status(img);
            return s.top > 0 && seen(img, s);
        });
    }

    ChildProcess viewer_;
    Window window_ = 0;
};

TEST_F(ViewerOnX11, ShowsGreetingAndLinesAndFollowsARestartedServer) {
    // No server yet: the status line shows the viewer's waiting text.
    EXPECT_TRUE(window_shows([](const Image&, const StatusRow& s) { return s.ink_width() > 60; }));

    ChildProcess server;
    start_server(server, kShortGreeting);
    ASSERT_TRUE(window_shows([](const Image&, const StatusRow& s) { return s.ink_width() > 0 && s.ink_width() < 60; }))
        << "the greeting never showed in the status line";
    server.write("!ALARM: a marked line\nan unmarked line of text\n  !not marked either\n");
    ListLook look;
    EXPECT_TRUE(window_shows([&](const Image& img, const StatusRow& s) {
        look = look_at_list(img, s);
        return look.marked_red_on_cyan && look.plain_black_on_white;
    })) << "marked red on cyan: "
        << look.marked_red_on_cyan << ", plain black on white: " << look.plain_black_on_white;

    // The server ends and another one starts with a new greeting.
    server.close_input();
    EXPECT_EQ(server.wait_exit(30s), 0);
    ChildProcess second;
    start_server(second, kWideGreeting);
    EXPECT_TRUE(window_shows([](const Image& img, const StatusRow& s) { return s.ink_width() > img.width / 2; }))
        << "the new greeting never showed";
    second.write("!second session\n");
    // The history of the first session stays.
    EXPECT_TRUE(window_shows([](const Image& img, const StatusRow& s) {
        return look_at_list(img, s).plain_black_on_white && look_at_list(img, s).marked_red_on_cyan;
    }));

    // The window has the program's icon.
    XWMHints* hints = XGetWMHints(x_->dpy(), window_);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE((hints->flags & IconPixmapHint) && (hints->flags & IconMaskHint));
    XFree(hints);

    EXPECT_TRUE(x_->type_key(window_, XK_F3, 0, XClient::Input::MayClose));
    EXPECT_EQ(viewer_.wait_exit(30s), 0);
    EXPECT_EQ(x_->error_report(), "");
}

// A hash of the list's part of the window (above the status line).
std::size_t list_hash(const Image& img, const StatusRow& s) {
    std::size_t h = 0;
    for (int y = 0; y < s.top; ++y)
        for (int x = 0; x < img.width; ++x) h = h * 1000003u + img.at(x, y);
    return h;
}

TEST_F(ViewerOnX11, TheMouseWheelScrollsTheHistory) {
    ChildProcess server;
    start_server(server, kShortGreeting);
    std::string lines;
    for (int i = 0; i < 120; ++i) lines += "history line " + std::to_string(i) + "\n";
    server.write(lines + "!the last line\n");
    // Settled: the last (marked) line is shown, and the same list image twice in a row.
    std::size_t settled = 0, last = 1;
    int list_middle = 0;
    ASSERT_TRUE(window_shows([&](const Image& img, const StatusRow& s) {
        const std::size_t now = list_hash(img, s);
        const bool same = now == last && look_at_list(img, s).marked_red_on_cyan;
        last = now;
        settled = now;
        list_middle = s.top / 2;
        return same;
    }));
    EXPECT_TRUE(x_->click(window_, 200, list_middle, Button4));
    std::size_t scrolled = 0;
    EXPECT_TRUE(window_shows([&](const Image& img, const StatusRow& s) {
        scrolled = list_hash(img, s);
        return scrolled != settled;
    })) << "the wheel did not scroll the list";
    EXPECT_TRUE(x_->click(window_, 200, list_middle, Button5));
    EXPECT_TRUE(window_shows([&](const Image& img, const StatusRow& s) { return list_hash(img, s) == settled; }))
        << "the wheel back did not bring the view back";
    EXPECT_EQ(x_->error_report(), "");
}

TEST_F(ViewerOnX11, TheWindowManagersCloseEndsTheProgramWithStatusZero) {
    EXPECT_TRUE(window_shows([](const Image&, const StatusRow& s) { return s.ink_width() > 0; }));
    EXPECT_TRUE(x_->request_close(window_));
    EXPECT_EQ(viewer_.wait_exit(30s), 0);
    EXPECT_EQ(x_->error_report(), "");
}

TEST_F(ViewerOnX11, ADisplayThatGoesAwayEndsTheViewerWithAMessage) {
    EXPECT_TRUE(window_shows([](const Image&, const StatusRow& s) { return s.ink_width() > 0; }));
    x_.reset();
    xvfb_.stop();
    EXPECT_EQ(viewer_.wait_exit(30s), 0);
    std::string err;
    if (FILE* f = std::fopen((runtime_ + "/viewer.err").c_str(), "r")) {
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) err.append(buf, n);
        std::fclose(f);
    }
    EXPECT_NE(err.find("the connection to the display was lost"), std::string::npos) << err;
}

}  // namespace
