// A message box is modal to its owner only: while it is up the program's loop
// goes on (posted messages, painting, input to other windows), and input to
// the owner's frame is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_fixture.h"

namespace {

constexpr USHORT UM_TICK = WM_USER + 7;

struct Log {
    std::vector<std::string> seen;  // "<window> <message>" of what each window got
};
Log g_log;

MRESULT LoggingProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    char name[16] = {};
    WinQueryWindowText(hwnd, sizeof name, name);
    switch (msg) {
        case UM_TICK: g_log.seen.push_back(std::string(name) + " tick"); return nullptr;
        case WM_CHAR:
            if (!(SHORT1FROMMP(mp1) & KC_KEYUP)) g_log.seen.push_back(std::string(name) + " key");
            return MRFROMSHORT(TRUE);
        case WM_BUTTON1DOWN: g_log.seen.push_back(std::string(name) + " click"); return MRFROMSHORT(TRUE);
        case WM_CLOSE: g_log.seen.push_back(std::string(name) + " close"); return nullptr;
        case WM_PAINT: {
            g_log.seen.push_back(std::string(name) + " paint");
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

class MessageBoxLoop : public HeadlessPm {
protected:
    void SetUp() override {
        HeadlessPm::SetUp();
        g_log = Log{};
        ASSERT_TRUE(WinRegisterClass(hab, "Logging", LoggingProc, 0, 0));
        owner = make("owner", 0);
        other = make("other", 400);
        pump();
        g_log.seen.clear();
    }
    HWND make(const char* name, SHORT x) {
        HWND h = WinCreateWindow(HWND_DESKTOP, "Logging", name, WS_VISIBLE, x, 0, 300, 200, NULLHANDLE, HWND_TOP, 1,
                                 nullptr, nullptr);
        EXPECT_NE(h, NULLHANDLE);
        return h;
    }
    bool saw(const std::string& what) const {
        for (const auto& s : g_log.seen)
            if (s == what) return true;
        return false;
    }
    HWND owner = NULLHANDLE;
    HWND other = NULLHANDLE;
};

TEST_F(MessageBoxLoop, OtherWindowsRunWhileTheOwnerTakesNoInput) {
    // Queued before the box comes up: posted messages, a repaint, input to
    // the owner and to the other window.
    WinPostMsg(owner, UM_TICK, nullptr, nullptr);
    WinPostMsg(other, UM_TICK, nullptr, nullptr);
    WinInvalidateRect(other, nullptr, FALSE);
    pm::headless::push_mouse(owner, 10, 10, 1, true);
    pm::headless::push_close(owner);
    pm::headless::push_mouse(other, 10, 10, 1, true);
    pm::headless::answer_next_box_later(MBID_NO);
    const USHORT answer = WinMessageBox(HWND_DESKTOP, owner, "text", "caption", 0, MB_YESNO);
    EXPECT_EQ(answer, MBID_NO);
    EXPECT_TRUE(saw("owner tick")) << "posted messages reach the owner too";
    EXPECT_TRUE(saw("other tick"));
    EXPECT_TRUE(saw("other paint"));
    EXPECT_TRUE(saw("other click")) << "a window the box does not belong to takes input";
    EXPECT_FALSE(saw("owner click"));
    EXPECT_FALSE(saw("owner close"));
    // The owner is enabled again, and takes input again.
    EXPECT_TRUE(WinIsWindowEnabled(owner));
    pm::headless::push_mouse(owner, 10, 10, 1, true);
    pump();
    EXPECT_TRUE(saw("owner click"));
}

TEST_F(MessageBoxLoop, ASystemModalBoxRefusesAllInputButNotThePosts) {
    WinPostMsg(other, UM_TICK, nullptr, nullptr);
    pm::headless::push_mouse(other, 10, 10, 1, true);
    pm::headless::push_key(other, VK_F3, 0);
    pm::headless::answer_next_box_later(MBID_OK);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner, "fatal", "FATAL ERROR", 0, MB_OK | MB_SYSTEMMODAL), MBID_OK);
    EXPECT_TRUE(saw("other tick"));
    EXPECT_FALSE(saw("other click"));
    EXPECT_FALSE(saw("other key"));
}

TEST_F(MessageBoxLoop, AQuitWhileTheBoxIsUpEndsItAndReachesTheOuterLoop) {
    WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    pm::headless::answer_next_box_later(MBID_OK);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner, "text", "caption", 0, MB_OK), MBID_ERROR);
    EXPECT_TRUE(WinIsWindowEnabled(owner));
    pump();
    EXPECT_TRUE(quit_seen);
}

// Where the shell puts main windows opened one after another.
TEST_F(MessageBoxLoop, NewMainWindowsCascadeAndStartOverAtTheScreensEdge) {
    const FRAMECDATA fcd{10, FCF_TITLEBAR | FCF_SHELLPOSITION, NULLHANDLE, 0};
    std::vector<SWP> places;
    for (int i = 0; i < 7; ++i) {
        HWND f = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "main", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 100,
                                 const_cast<FRAMECDATA*>(&fcd), nullptr);
        ASSERT_NE(f, NULLHANDLE);
        SWP swp{};
        WinQueryWindowPos(f, &swp);
        places.push_back(swp);
    }
    const LONG sw = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), sh = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // The first an eighth in from the top-left corner, three quarters of the screen.
    EXPECT_EQ(places[0].x, sw / 8);
    EXPECT_EQ(places[0].y + places[0].cy, sh - sh / 8);
    EXPECT_EQ(places[0].cx, sw * 3 / 4);
    for (std::size_t i = 1; i < places.size(); ++i) {
        const SWP& a = places[i - 1];
        const SWP& b = places[i];
        // Each one a step right of and below the one before, or back at the
        // corner once the next step would leave the screen; never off it.
        const bool stepped = b.x == a.x + 32 && b.y == a.y - 32;
        const bool restarted = b.x == 0 && b.y + b.cy == sh;
        EXPECT_TRUE(stepped || restarted) << i;
        EXPECT_TRUE(restarted == (a.x + 32 + a.cx > sw || a.y - 32 < 0)) << i;
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.x + b.cx, sw);
    }
}

}  // namespace
