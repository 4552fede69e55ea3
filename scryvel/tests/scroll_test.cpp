// The scroll setters: ranges, clamping, 16-bit behaviour, assertions and the
// scroll bars they drive.
#include <string>
#include <type_traits>
#include <vector>

#include "framework_fixture.h"

namespace {

// Calls SetVScroll and SetHScroll on an open window and checks the fields they store, the message
// boxes they raise and the messages they send to the scroll bars. What fits, cLines or cCols, has
// to be set before each call, because the range comes from it. Boxes left from opening the window
// are cleared, so a test sees just its own.
class Scrolling : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        open();
        pm::headless::clear_boxes();
    }
};

// The scroll state's fields are 16-bit unsigned numbers.
static_assert(std::is_same_v<decltype(APPWIN::vScrollMax), USHORT> &&
              std::is_same_v<decltype(APPWIN::hScrollMax), USHORT> &&
              std::is_same_v<decltype(APPWIN::vScrollPos), USHORT> && std::is_same_v<decltype(APPWIN::maxrec), USHORT>);

TEST_F(Scrolling, RangeIsCountMinusWhatFitsAndPositionStaysInside) {
    struct Case {
        SHORT fits;
        USHORT pos, count;
        USHORT max;
        USHORT pos_after;
    } cases[] = {
        {10, 0, 0, 0, 0},   {10, 5, 20, 10, 5}, {10, 15, 20, 10, 10}, {10, 20, 20, 10, 10},
        {10, 3, 5, 0, 0},   {0, 7, 7, 7, 7},    {0, 0, 40000, 0, 0},  // 40000 is negative as 16 bits
        {-5, 1, 10, 15, 1},
    };
    // One window goes through all the rows, so each call starts from the state the previous row
    // left. In the row 10, 15, 20 the range is 20 - 10 = 10 and position 15 is pulled back to 10.
    // With -5 fitting, the range grows to 10 + 5 = 15.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fits << " " << c.pos << " " << c.count);
        win->cLines = c.fits;
        SetVScroll(win, c.pos, c.count);
        // The full count is kept even where the range is 0, as with 40000.
        EXPECT_EQ(win->maxrec, c.count);
        EXPECT_EQ(win->vScrollMax, c.max);
        EXPECT_EQ(win->vScrollPos, c.pos_after);
        win->cCols = c.fits;
        SetHScroll(win, c.pos, c.count);
        EXPECT_EQ(win->maxlen, c.count);
        EXPECT_EQ(win->hScrollMax, c.max);
        EXPECT_EQ(win->hScrollPos, c.pos_after);
    }
    // Each position in the table is at most its count, so clamping to the range alone must raise
    // no box.
    EXPECT_TRUE(pm::headless::boxes().empty());
}

TEST_F(Scrolling, PositionBeyondTheCountIsReportedAndThenClamped) {
    win->cLines = 2;
    win->cCols = 2;
    // One answer for each setter's box, queued before the calls that raise them.
    pm::headless::answer_next_box(MBID_NO);
    pm::headless::answer_next_box(MBID_NO);
    testing::internal::CaptureStdout();
    SetVScroll(win, 9, 4);
    SetHScroll(win, 30, 12);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("at src\\SCROLL(127) : pos <= maxrec\n"), std::string::npos) << out;
    EXPECT_NE(out.find("at src\\SCROLL(156) : pos <= maxlen\n"), std::string::npos) << out;
    EXPECT_EQ(pm::headless::boxes().size(), 2u);
    EXPECT_EQ(win->maxrec, 4);
    // The range is 4 - 2 = 2, so position 9 ends at 2; across, 12 - 2 = 10 takes 30 down to 10.
    EXPECT_EQ(win->vScrollPos, 2);
    EXPECT_EQ(win->maxlen, 12);
    EXPECT_EQ(win->hScrollPos, 10);
}

struct BarCall {
    HWND hwnd;
    ULONG mp1, mp2;
};
// Globals, because the window procedure is a plain function that cannot reach the fixture.
std::vector<BarCall> g_bar_calls;
bool g_bar_ok = true;
MRESULT BarProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == SBM_SETSCROLLBAR) {
        g_bar_calls.push_back({hwnd, LONGFROMMP(mp1), LONGFROMMP(mp2)});
        return MRFROMSHORT(g_bar_ok ? TRUE : FALSE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(Scrolling, ScrollBarsGetPositionAndRangeAndAreEnabledOnlyWithARange) {
    ASSERT_TRUE(WinRegisterClass(win->app->hab, "ScrollTestBar", BarProc, 0, 0));
    win->hwndVbar = WinCreateWindow(win->hwndFrame, "ScrollTestBar", "", 0, 0, 0, 5, 5, win->hwndFrame, HWND_TOP,
                                    FID_VERTSCROLL, nullptr, nullptr);
    win->hwndHbar = WinCreateWindow(win->hwndFrame, "ScrollTestBar", "", 0, 0, 0, 5, 5, win->hwndFrame, HWND_TOP,
                                    FID_HORZSCROLL, nullptr, nullptr);
    // Drops anything recorded while the bars were created, so the size check below counts the
    // setter's message alone.
    g_bar_calls.clear();
    g_bar_ok = true;
    win->cLines = 10;
    SetVScroll(win, 4, 30);
    ASSERT_EQ(g_bar_calls.size(), 1u);
    EXPECT_EQ(g_bar_calls[0].hwnd, win->hwndVbar);
    EXPECT_EQ(g_bar_calls[0].mp1, 4u);
    // The first position 0 is in the low half and the last, 30 - 10 = 20, in the high half.
    EXPECT_EQ(g_bar_calls[0].mp2, MAKEULONG(0, 20));
    EXPECT_TRUE(WinIsWindowEnabled(win->hwndVbar));
    win->cCols = 50;
    SetHScroll(win, 0, 30);
    EXPECT_EQ(g_bar_calls.back().hwnd, win->hwndHbar);
    // 50 columns hold all 30, so the range is 0 and the bar is disabled.
    EXPECT_EQ(g_bar_calls.back().mp2, MAKEULONG(0, 0));
    EXPECT_FALSE(WinIsWindowEnabled(win->hwndHbar));

    // A bar that refuses is reported with the call's text.
    g_bar_ok = false;
    pm::headless::answer_next_box(MBID_NO);
    pm::headless::answer_next_box(MBID_NO);
    testing::internal::CaptureStdout();
    // Position 0 of 0 passes the position check, which leaves the refused message as the thing
    // reported.
    SetVScroll(win, 0, 0);
    SetHScroll(win, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("at src\\SCROLL(136) : WinSendMsg( win->hwndVbar, SBM_SETSCROLLBAR, "
                       "MPFROMSHORT(win->vScrollPos), MPFROM2SHORT(0, win->vScrollMax) )\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("at src\\SCROLL(165) : WinSendMsg( win->hwndHbar, SBM_SETSCROLLBAR, "
                       "MPFROMSHORT(win->hScrollPos), MPFROM2SHORT(0, win->hScrollMax) )\n"),
              std::string::npos)
        << out;
}

}  // namespace
