// The history on a private Xvfb server with the real snoop-pipe server, read
// from the window image: lines keep arriving and being drawn while a message
// box is up, and the box's owner takes no input meanwhile; two viewers open
// at different places; UTF-8 and code page 850 lines, a tab and a control
// character drawn as their equivalents; the view stays while the user reads
// back; copied lines pasted by a second X client.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewer_x11_fixture.h"
#include "window_image.h"

namespace {

using pm::x11::testing::wait_until;
using pm::x11::testing::XClient;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Dezaz Iruve #0";
constexpr const char* kPipe = "\\PIPE\\HISTSNOOP";
constexpr std::uint32_t kCyan = 0x00FFFF, kPaleGray = 0xCCCCCC;

class HistoryOnX11 : public ViewerOnX11Fixture {
protected:
    void SetUp() override {
        ViewerOnX11Fixture::SetUp();
        if (HasFatalFailure()) return;
        refuse_slots();
        start_viewer(viewer_);
        window_ = x_->find_top_level(kTitle);
        ASSERT_NE(window_, 0u) << "no window titled " << kTitle;
        start_server(server_, kPipe, "hello");
    }
    void start_viewer(ChildProcess& viewer) { ViewerOnX11Fixture::start_viewer(viewer, {kPipe}); }
    // The list's rows, found from a marked first line: its cyan band is the
    // first row, and every row is as high.
    struct Rows {
        int top = -1;
        int height = 0;
        int y(int row) const { return top + row * height; }
    };
    Rows rows_from_marked_first_line() {
        Rows r;
        wait_until([&] {
            WindowImage img(x_->dpy(), window_);
            if (!img.ok()) return false;
            img.runs_in_column(img.width / 2, kCyan, [&](int top, int run) {
                if (r.top < 0) r = Rows{top, run};
            });
            return r.top >= 0;
        });
        return r;
    }
    // Rows of the list filled cyan (marked lines), adjacent ones included.
    int marked_rows(const Rows& r) {
        WindowImage img(x_->dpy(), window_);
        int pels = 0;
        if (img.ok()) img.runs_in_column(img.width / 2, kCyan, [&](int, int run) { pels += run; });
        return r.height > 0 ? pels / r.height : 0;
    }
    // Pels of one row of the list, left to right, top to bottom.
    static std::vector<std::uint32_t> row_pels(const WindowImage& img, const Rows& r, int row) {
        std::vector<std::uint32_t> out;
        for (int y = r.y(row); y < r.y(row + 1) && y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) out.push_back(img.at(x, y));
        return out;
    }
    // The rows above the status line (the list), as a hash.
    static std::size_t list_hash(const WindowImage& img) {
        int bottom = img.height - 1;
        while (bottom > 0 && img.count_row(bottom, [](std::uint32_t p) { return p == kPaleGray; }) < img.width / 2)
            --bottom;
        while (bottom > 0 && img.count_row(bottom, [](std::uint32_t p) { return p != 0xFFFFFF; }) > img.width / 2)
            --bottom;
        // The lines only: not the scroll bars, whose sliders follow the count.
        constexpr int kBars = 24;
        std::size_t h = 0;
        for (int y = 0; y < bottom - kBars; ++y)
            for (int x = 0; x < img.width - kBars; ++x) h = h * 1000003u + img.at(x, y);
        return h;
    }
    // Ink of the status line: pels that are neither its grey nor white, in
    // the bottom rows.
    int status_ink() {
        WindowImage img(x_->dpy(), window_);
        if (!img.ok()) return -1;
        int ink = 0;
        for (int y = img.height - 1; y >= 0 && y > img.height - 30; --y)
            ink += img.count_row(y, [](std::uint32_t p) { return (p & 0xFFFFFF) < 0x606060; });
        return ink;
    }
    // The list once it shows the same image twice in a row.
    std::size_t settled_list() {
        std::size_t last = 1, now = 0;
        wait_until([&] {
            WindowImage img(x_->dpy(), window_);
            if (!img.ok()) return false;
            now = list_hash(img);
            const bool same = now == last;
            last = now;
            return same;
        });
        return now;
    }
    // The other mapped window named `title` (a dialog or box), waiting for it.
    Window other_window(const std::string& title, const std::vector<Window>& known) {
        Window found = 0;
        wait_until([&] {
            for (Window w : x_->top_levels(title))
                if (std::find(known.begin(), known.end(), w) == known.end()) found = w;
            return found != 0;
        });
        return found;
    }
    ChildProcess viewer_;
    ChildProcess server_;
    Window window_ = 0;
};

TEST_F(HistoryOnX11, LinesKeepArrivingWhileABoxIsUpAndItsOwnerTakesNoInput) {
    server_.write("!first\n");
    const Rows r = rows_from_marked_first_line();
    ASSERT_GE(r.top, 0) << "the first line never showed";
    // Options > Pipe Name, Set: the restart notice, a box owned by the window.
    x_->type_key(window_, XK_o, Mod1Mask);
    x_->type_key(window_, XK_p, 0);
    const Window dialog = other_window("", {});
    ASSERT_NE(dialog, 0u) << "no pipe name dialog";
    x_->type_key(dialog, XK_Return, 0, XClient::Input::MayClose);
    const Window box = other_window(kTitle, {window_});
    ASSERT_NE(box, 0u) << "no message box";

    // While it is up: F3 (Exit) to the window is refused, and lines are drawn.
    EXPECT_TRUE(x_->type_key(window_, XK_F3, 0, XClient::Input::MayClose));
    std::string lines;
    for (int i = 0; i < 5; ++i) lines += "!line " + std::to_string(i) + "\n";
    server_.write(lines);
    int marked = 0;
    EXPECT_TRUE(wait_until([&] {
        marked = marked_rows(r);
        return marked == 6;
    })) << "marked lines drawn while the box was up: "
        << marked;
    XWindowAttributes a{};
    EXPECT_TRUE(XGetWindowAttributes(x_->dpy(), box, &a) && a.map_state == IsViewable) << "the box went away";

    x_->type_key(box, XK_Return, 0, XClient::Input::MayClose);
    EXPECT_TRUE(gone(box));
    // The viewer did not take the F3 it was sent under the box.
    server_.write("!after the box\n");
    EXPECT_TRUE(wait_until([&] {
        marked = marked_rows(r);
        return marked == 7;
    })) << marked;
    EXPECT_FALSE(viewer_.wait_exit(0ms).has_value()) << "the viewer ended under the box";
    x_->type_key(window_, XK_F3, 0, XClient::Input::MayClose);
    EXPECT_EQ(viewer_.wait_exit(30s), 0);
    EXPECT_EQ(x_->error_report(), "");
}

TEST_F(HistoryOnX11, TwoViewersOpenAtDifferentPlacesOnTheScreen) {
    ChildProcess second;
    start_viewer(second);
    std::vector<Window> both;
    ASSERT_TRUE(wait_until([&] {
        both = x_->top_levels(kTitle);
        return both.size() == 2;
    }));
    const XClient::Area a = x_->screen_area(both[0]), b = x_->screen_area(both[1]);
    EXPECT_TRUE(a.x != b.x || a.y != b.y) << "both at " << a.x << "," << a.y;
    const int sw = DisplayWidth(x_->dpy(), 0), sh = DisplayHeight(x_->dpy(), 0);
    for (const XClient::Area& w : {a, b}) {
        EXPECT_GE(w.x, 0);
        EXPECT_GE(w.y, 0);
        EXPECT_LE(w.x + w.cx, sw);
        EXPECT_LE(w.y + w.cy, sh);
    }
}

TEST_F(HistoryOnX11, Utf8AndCodePage850LinesTabsAndControlsAreDrawnAsTheirEquivalents) {
    // Each pair of rows must look the same: a UTF-8 a-umlaut and the code
    // page 850 one, a tab and eight blanks, ESC and its caret mark.
    // A NUL inside a line reaches the list as a substitute character (SUB),
    // which shows as its caret mark: nothing after it is lost.
    server_.write(std::string("!rows\n") + "\xC3\xA4\n" + "\x84\n" + "\tX\n" + "        X\n" + "\x1B[1m\n" + "^[[1m\n" +
                  "\xC3\xA4\xC3\xA4\n" + std::string("x\0y\n", 4) + "x^Zy\n");
    const Rows r = rows_from_marked_first_line();
    ASSERT_GE(r.top, 0);
    ASSERT_GT(r.height, 4);
    settled_list();
    WindowImage img(x_->dpy(), window_);
    ASSERT_TRUE(img.ok());
    // Ink of a row beyond the list's border and scroll bar: what an empty row has.
    const auto empty_row = row_pels(img, r, 14);
    auto inked = [&](const std::vector<std::uint32_t>& pels) {
        return std::count_if(pels.begin(), pels.end(), [](std::uint32_t p) { return p != 0xFFFFFF; }) -
               std::count_if(empty_row.begin(), empty_row.end(), [](std::uint32_t p) { return p != 0xFFFFFF; });
    };
    const struct {
        const char* what;
        int a, b;
    } pairs[] = {{"a-umlaut", 1, 2}, {"tab", 3, 4}, {"escape", 5, 6}, {"NUL", 8, 9}};
    for (const auto& p : pairs) {
        const auto a = row_pels(img, r, p.a), b = row_pels(img, r, p.b);
        EXPECT_GT(inked(a), 5) << p.what;
        EXPECT_TRUE(a == b) << p.what;
    }
    // Two UTF-8 characters are two glyphs, not four of code page 850: the
    // row of two a-umlauts has twice the ink of the row of one.
    EXPECT_EQ(inked(row_pels(img, r, 7)), 2 * inked(row_pels(img, r, 1)));
}

TEST_F(HistoryOnX11, ScrolledBackAHundredNewLinesLeaveTheViewAndEndFollowsAgain) {
    // A history of 1000 lines, through Options > Log size.
    x_->type_key(window_, XK_o, Mod1Mask);
    x_->type_key(window_, XK_l, 0);
    const Window dialog = other_window("", {});
    ASSERT_NE(dialog, 0u) << "no history size dialog";
    type(dialog, "1000");
    x_->type_key(dialog, XK_Return, 0, XClient::Input::MayClose);
    ASSERT_TRUE(gone(dialog));
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
    server_.write(lines + "!newest\n");
    ASSERT_TRUE(wait_until([&] { return rows_from_marked_first_line().top >= 0; }));
    const std::size_t newest = settled_list();
    const int following_ink = status_ink();

    // One notch of the wheel back (one, so that the view read back below is
    // not one the viewer is still on its way through).
    WindowImage before(x_->dpy(), window_);
    ASSERT_TRUE(before.ok());
    x_->click(window_, before.width / 2, before.height / 2, Button4);
    ASSERT_TRUE(wait_until([&] {
        WindowImage img(x_->dpy(), window_);
        return img.ok() && list_hash(img) != newest;
    }));
    const std::size_t read_back = settled_list();

    lines.clear();
    for (int i = 0; i < 100; ++i) lines += "new line " + std::to_string(i) + "\n";
    server_.write(lines);
    // The status line grows by the count; the list stays as it was.
    EXPECT_TRUE(wait_until([&] { return status_ink() > following_ink; })) << "no count in the status line";
    EXPECT_EQ(settled_list(), read_back) << "the view moved while the user read back";

    x_->type_key(window_, XK_End, 0);
    EXPECT_TRUE(wait_until([&] {
        WindowImage img(x_->dpy(), window_);
        return img.ok() && list_hash(img) != read_back && status_ink() == following_ink;
    })) << "End did not follow again";
    EXPECT_EQ(x_->error_report(), "");
}

TEST_F(HistoryOnX11, CopiedLinesArePastedAsUtf8ByAnotherProgram) {
    server_.write(std::string("!marker\n") + "plain ascii\n" + "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n" + "\x84rger\n");
    const Rows r = rows_from_marked_first_line();
    ASSERT_GE(r.top, 0);
    settled_list();
    // Ctrl+C with nothing selected offers nothing.
    x_->type_key(window_, XK_c, ControlMask);
    EXPECT_FALSE(x_->selection("CLIPBOARD", "UTF8_STRING").has_value());
    // Click the UTF-8 line, shift-click the code page 850 one, Ctrl+C.
    const int x = 40;
    x_->click(window_, x, r.y(2) + r.height / 2, Button1);
    x_->click(window_, x, r.y(3) + r.height / 2, Button1, XClient::Input::Ordinary, ShiftMask);
    x_->type_key(window_, XK_c, ControlMask);
    const std::string want = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n\xC3\xA4rger";
    std::optional<std::string> pasted;
    EXPECT_TRUE(wait_until([&] {
        pasted = x_->selection("CLIPBOARD", "UTF8_STRING");
        return pasted == want;
    })) << (pasted ? *pasted : std::string("(nothing)"));
    EXPECT_EQ(x_->selection("PRIMARY", "UTF8_STRING"), want);
    EXPECT_EQ(x_->selection("CLIPBOARD", "STRING"), std::string("gr\xFC\xDF ?\n\xE4rger"));
    EXPECT_EQ(x_->error_report(), "");
}

}  // namespace
