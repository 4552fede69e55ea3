// Frames, menus, accelerators, statics, painting and message boxes on the
// headless backend.
#include <algorithm>
#include <string>
#include <vector>

#include "headless_fixture.h"

namespace {

using pm::headless::DrawOp;

constexpr USHORT kRes = 100;
// The first number is the level: 0 is an item of the bar, 1 an item of the pull-down of the last
// bar item before it. The second is the command id. A tilde marks the mnemonic and a tab separates
// the accelerator text. Both "E~xit" entries answer to x: the one on the bar opens its pull-down,
// the one inside is the command 104.
const MENUITEMDEF kMenu[] = {
    {0, 106, "~Options"},      {1, 107, "Change ~Font...\tAlt-F"},
    {1, 110, "~Pipe Name..."}, {0, 103, "E~xit"},
    {1, 104, "E~xit\tF3"},     {1, 105, "Resume"},
    {0, 101, "~Help"},         {1, 102, "A~bout Snoop..."},
};
// Characters are matched with their case, so Alt with f and Alt with Shift and F need an entry
// each; the Shift itself is not part of the match.
const ACCEL kAccels[] = {
    {AF_VIRTUALKEY, VK_F3, 104},
    {AF_CHAR | AF_ALT, 'f', 107},
    {AF_CHAR | AF_ALT, 'F', 107},
};

// ClientProc is a plain function and cannot reach the fixture, so its records and switches are
// global and SetUp resets them for each test.
std::vector<USHORT> g_commands;
std::vector<USHORT> g_keys;  // virtual keys of WM_CHAR seen by the client
bool g_paint_white = true;
bool g_invalidate_while_painting = false;
int g_client_paints = 0;

// The client window of the test frames. It records commands and keys, paints itself white unless
// told not to, and leaves the rest to the defaults, including the close that ends the loop.
MRESULT ClientProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_COMMAND: g_commands.push_back(SHORT1FROMMP(mp1)); return nullptr;
        // The virtual key is in the high half of mp2; TRUE says the key has been used.
        case WM_CHAR: g_keys.push_back(SHORT2FROMMP(mp2)); return MRFROMSHORT(TRUE);
        case WM_PAINT: {
            RECTL r;
            // The rectangle returned is the part that needs painting, and only that is filled.
            // This lets the tests read from the recorded fill what had been invalidated.
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
            if (g_paint_white) WinFillRect(hps, &r, CLR_WHITE);
            WinEndPaint(hps);
            ++g_client_paints;
            if (g_invalidate_while_painting) {
                // Lowered before the window is invalidated, so the paint this causes does not ask
                // for yet another.
                g_invalidate_while_painting = false;
                WinInvalidateRect(hwnd, nullptr, FALSE);
            }
            return nullptr;
        }
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// The fixture registers the menu, the accelerators and the client class that open() needs. After
// open() the first layout and painting are done, so a test queues input, calls pump() and looks at
// the recorded commands, keys or drawing.
class Frames : public HeadlessPm {
protected:
    void SetUp() override {
        HeadlessPm::SetUp();
        g_commands.clear();
        g_keys.clear();
        g_paint_white = true;
        g_invalidate_while_painting = false;
        g_client_paints = 0;
        ASSERT_TRUE(WinRegisterMenuResource(NULLHANDLE, kRes, kMenu));
        ASSERT_TRUE(WinRegisterAccelResource(NULLHANDLE, kRes, kAccels));
        ASSERT_TRUE(WinRegisterClass(hab, "Client", ClientProc, 0, 4));
    }
    // The frame is created hidden and without a size, then gets its client, and only then is
    // shown. The pump() at the end works off the first paint, so later drawing belongs to the
    // test.
    void open(ULONG flags = FCF_STANDARD) {
        FRAMECDATA fcd{10, flags, NULLHANDLE, kRes};
        frame =
            WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Title", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, kRes, &fcd, nullptr);
        ASSERT_NE(frame, NULLHANDLE);
        client = WinCreateWindow(frame, "Client", nullptr, WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_CLIENT, nullptr,
                                 nullptr);
        ASSERT_NE(client, NULLHANDLE);
        WinShowWindow(frame, TRUE);
        pump();
    }
    // Searches everything recorded since the recording was last cleared. The colour must match
    // too, which tells a highlighted menu item, drawn in white, from the same text in black.
    static bool drew_text(HWND hwnd, const std::string& text, LONG colour) {
        const auto& ops = pm::headless::drawing();
        return std::any_of(ops.begin(), ops.end(), [&](const DrawOp& op) {
            return op.kind == DrawOp::Kind::Text && op.hwnd == hwnd && op.text == text && op.colour == colour;
        });
    }
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
};

TEST_F(Frames, ShowsAClientCreatedWithoutWsVisible) {
    FRAMECDATA fcd{10, FCF_STANDARD, NULLHANDLE, kRes};
    frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Title", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, kRes, &fcd, nullptr);
    ASSERT_NE(frame, NULLHANDLE);
    // The style has no WS_VISIBLE on purpose: showing the frame has to bring its client into view
    // and get it painted.
    client = WinCreateWindow(frame, "Client", nullptr, WS_CLIPCHILDREN, 0, 0, 0, 0, frame, HWND_TOP, FID_CLIENT,
                             nullptr, nullptr);
    ASSERT_NE(client, NULLHANDLE);
    WinShowWindow(frame, TRUE);
    pump();
    EXPECT_TRUE(WinIsWindowVisible(client));
    EXPECT_GT(g_client_paints, 0);
}

TEST_F(Frames, ShellPositionMenuBarAndClientLayout) {
    open();
    SWP f, m, c;
    ASSERT_TRUE(WinQueryWindowPos(frame, &f));
    // The frame was created with size 0, so these numbers are the position and size the system
    // chose for it.
    EXPECT_EQ(f.cx, 768);
    EXPECT_EQ(f.cy, 576);
    HWND menu = WinWindowFromID(frame, FID_MENU);
    ASSERT_NE(menu, NULLHANDLE);
    ASSERT_TRUE(WinQueryWindowPos(menu, &m));
    ASSERT_TRUE(WinQueryWindowPos(client, &c));
    // Coordinates start at the lower left, so the bar's upper edge is at the frame's height. The
    // client begins at 0 and ends where the bar begins, with no gap and no overlap.
    EXPECT_EQ(m.y + m.cy, f.cy);
    EXPECT_EQ(m.cx, f.cx);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.cy, m.y);
    EXPECT_EQ(c.cx, f.cx);
    EXPECT_TRUE(pm::headless::surface_shown(frame));
    EXPECT_EQ(pm::headless::surface_title(frame), "Title");
    // The menu bar shows the top items without their tildes; the client is white.
    EXPECT_TRUE(drew_text(menu, "Options", CLR_BLACK));
    EXPECT_TRUE(drew_text(menu, "Exit", CLR_BLACK));
    const auto& ops = pm::headless::drawing();
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const DrawOp& op) {
        return op.kind == DrawOp::Kind::Fill && op.hwnd == client && op.colour == CLR_WHITE && op.rect.xRight == c.cx &&
               op.rect.yTop == c.cy;
    }));
}

TEST_F(Frames, MissingMenuResourceFailsFrameCreation) {
    // Nothing is registered under 999. The frame must not come up without its menu, so the
    // creation fails as a whole and leaves the reason in the last error.
    FRAMECDATA fcd{10, FCF_MENU, NULLHANDLE, 999};
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 999, &fcd, nullptr),
              NULLHANDLE);
    EXPECT_EQ(WinGetLastError(hab), PMERR_RESOURCE_NOT_FOUND);
}

TEST_F(Frames, AcceleratorsBecomeCommandsAndOtherKeysReachTheFocus) {
    open();
    WinSetFocus(HWND_DESKTOP, client);
    pm::headless::push_key(frame, VK_F3, 0);
    pm::headless::push_key(frame, 0, 'f', KC_ALT);
    pm::headless::push_key(frame, 0, 'F', KC_ALT | KC_SHIFT);
    pm::headless::push_key(frame, VK_HOME, 0);
    pump();
    // F3 gives 104 and both forms of Alt+F give 107. Home is in no entry, so it alone arrives at
    // the client as a key.
    EXPECT_EQ(g_commands, (std::vector<USHORT>{104, 107, 107}));
    EXPECT_EQ(g_keys, (std::vector<USHORT>{VK_HOME}));
}

TEST_F(Frames, MenuByMnemonicArrowsAndEnter) {
    open();
    HWND menu = WinWindowFromID(frame, FID_MENU);
    // Alt+X opens "Exit"; Down moves to "Resume"; Enter chooses it.
    pm::headless::push_key(frame, 0, 'x', KC_ALT);
    pump();
    // The open pull-down is the topmost child of the frame. White text is the selected item's, and
    // the accelerator text after the tab is drawn as a piece of its own.
    EXPECT_TRUE(drew_text(WinQueryWindow(frame, QW_TOP), "Exit", CLR_WHITE)) << "selected item highlighted";
    EXPECT_TRUE(drew_text(WinQueryWindow(frame, QW_TOP), "F3", CLR_WHITE)) << "accelerator text shown";
    pm::headless::push_key(frame, VK_DOWN, 0);
    pm::headless::push_key(frame, VK_ENTER, 0);
    pump();
    EXPECT_EQ(g_commands, (std::vector<USHORT>{105}));
    // F10 enters the bar, Right moves to "Exit", Enter opens, the mnemonic chooses.
    pm::headless::push_key(frame, VK_F10, 0);
    pm::headless::push_key(frame, VK_RIGHT, 0);
    pm::headless::push_key(frame, VK_ENTER, 0);
    pm::headless::push_key(frame, 0, 'x');
    pump();
    // The list still holds the 105 from the first round; 104 is the item inside the pull-down, not
    // the bar's own 103.
    EXPECT_EQ(g_commands, (std::vector<USHORT>{105, 104}));
    // Alt alone toggles the bar; Escape leaves it and keys reach the client again.
    pm::headless::push_key(frame, VK_ALT, 0, KC_ALT);
    pm::headless::push_key_release(frame, VK_ALT, 0);
    pm::headless::push_key(frame, VK_ESC, 0);
    pm::headless::push_key(frame, VK_UP, 0);
    pump();
    // Only the key sent after Escape is here, so none of the keys used in the menu above leaked
    // through to the client.
    EXPECT_EQ(g_keys, (std::vector<USHORT>{VK_UP}));
    EXPECT_NE(menu, NULLHANDLE);
}

TEST_F(Frames, SeparatorsAreSkippedAndABareTopItemIsACommand) {
    // An entry with id 0 and no text is a separator. "Go!" has no items of level 1 after it, so
    // choosing it gives the command 20 instead of opening a pull-down.
    const MENUITEMDEF menu[] = {
        {0, 10, "~File"}, {1, 11, "~Open"}, {1, 0, nullptr}, {1, 12, "~Close"}, {0, 20, "~Go!"},
    };
    ASSERT_TRUE(WinRegisterMenuResource(NULLHANDLE, 77, menu));
    FRAMECDATA fcd{10, FCF_MENU, NULLHANDLE, 77};
    frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 300, 200, NULLHANDLE, HWND_TOP, 77, &fcd, nullptr);
    ASSERT_NE(frame, NULLHANDLE);
    client = WinCreateWindow(frame, "Client", nullptr, WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_CLIENT, nullptr,
                             nullptr);
    WinShowWindow(frame, TRUE);
    pump();
    pm::headless::push_key(frame, 0, 'f', KC_ALT);
    pm::headless::push_key(frame, VK_DOWN, 0);  // from "Open" over the separator to "Close"
    pm::headless::push_key(frame, VK_ENTER, 0);
    pm::headless::push_key(frame, 0, 'g', KC_ALT);
    pump();
    EXPECT_EQ(g_commands, (std::vector<USHORT>{12, 20}));
}

TEST_F(Frames, SavedFocusWindowGetsTheFocusWhenTheFrameBecomesActive) {
    FRAMECDATA fcd{10, FCF_TITLEBAR, NULLHANDLE, kRes};
    frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 300, 200, NULLHANDLE, HWND_TOP, kRes, &fcd, nullptr);
    client = WinCreateWindow(frame, "Client", nullptr, WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_CLIENT, nullptr,
                             nullptr);
    HWND list = WinCreateWindow(client, WC_STATIC, "", WS_VISIBLE | SS_TEXT, 0, 0, 10, 10, client, HWND_TOP, 768,
                                nullptr, nullptr);
    // The frame is first among the desktop's windows even while it is hidden.
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), frame);
    // The window saved here is the one to focus on activation, in this case a child of the client
    // and not the client itself.
    ASSERT_TRUE(WinSetWindowULong(frame, QWL_HWNDFOCUSSAVE, list));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
    WinShowWindow(frame, TRUE);
    // There is no pump() before these checks: activation and focus must be settled by the time
    // WinShowWindow returns.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
}

TEST_F(Frames, MenuByMouse) {
    open();
    SWP f;
    WinQueryWindowPos(frame, &f);
    // Click on the first top item, then on the first item of its pull-down.
    pm::headless::push_mouse(frame, 10, f.cy - 5, 1, true);
    // The pull-down exists only after the click has been handled, so the queue must be emptied
    // before the window is looked up.
    pump();
    HWND pulldown = WinQueryWindow(frame, QW_TOP);
    SWP p;
    ASSERT_TRUE(WinQueryWindowPos(pulldown, &p));
    // Measured from the bottom, 8 pels below the pull-down's upper edge lies in its first item,
    // "Change Font...", whose id is 107.
    pm::headless::push_mouse(frame, p.x + 10, p.y + p.cy - 8, 1, true);
    pm::headless::push_mouse(frame, p.x + 10, p.y + p.cy - 8, 1, false);
    pump();
    EXPECT_EQ(g_commands, (std::vector<USHORT>{107}));
    // Choosing an item destroys the pull-down window; it is not just hidden.
    EXPECT_FALSE(WinIsWindow(hab, pulldown));
}

TEST_F(Frames, CloseGoesToClientAndEndsTheLoop) {
    open();
    pm::headless::push_close(frame);
    // The client leaves the close to the default procedure, and that must lead to the end of the
    // loop.
    pump();
    EXPECT_TRUE(quit_seen);
}

TEST_F(Frames, UserMessagesToTheFrameReachTheClient) {
    open();
    // The id 555 belongs to no menu item or accelerator, so it can only have come by way of the
    // frame passing on the message.
    WinPostMsg(frame, WM_COMMAND, MPFROMSHORT(555), nullptr);
    pump();
    EXPECT_EQ(g_commands, (std::vector<USHORT>{555}));
}

TEST_F(Frames, ResizeFromTheDisplayRelayoutsAndRepaintsOnlyWhatWasExposed) {
    open();
    pm::headless::push_resize(frame, 400, 300);
    pump();
    SWP c;
    WinQueryWindowPos(client, &c);
    EXPECT_EQ(c.cx, 400);
    EXPECT_EQ(c.cy, 300 - WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
    // The resize has painted everything anew; without clearing that, the bounds below would be
    // tested against the wrong drawing.
    pm::headless::clear_drawing();
    // This rectangle is inside the client, so the menu bar has nothing to repaint and each
    // operation must belong to the client and stay within these edges.
    pm::headless::push_expose(frame, RECTL{10, 10, 50, 40});
    pump();
    const auto& ops = pm::headless::drawing();
    // Without this the loop would pass when nothing at all was painted.
    ASSERT_FALSE(ops.empty());
    for (const DrawOp& op : ops) {
        EXPECT_EQ(op.hwnd, client);
        EXPECT_GE(op.rect.xLeft, 10);
        EXPECT_LE(op.rect.xRight, 50);
        EXPECT_GE(op.rect.yBottom, 10);
        EXPECT_LE(op.rect.yTop, 40);
    }
}

TEST_F(Frames, StaticTextAndGroupBox) {
    open();
    HWND text = WinCreateWindow(client, WC_STATIC, "Initializing", WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER, 0, 0,
                                200, 20, client, HWND_TOP, 769, nullptr, nullptr);
    HWND group = WinCreateWindow(client, WC_STATIC, "Typestyle", WS_VISIBLE | SS_GROUPBOX, 0, 30, 200, 60, client,
                                 HWND_TOP, 259, nullptr, nullptr);
    ASSERT_NE(text, NULLHANDLE);
    ASSERT_NE(group, NULLHANDLE);
    pump();
    const auto& ops = pm::headless::drawing();
    auto text_op = std::find_if(ops.begin(), ops.end(),
                                [&](const DrawOp& op) { return op.hwnd == text && op.kind == DrawOp::Kind::Text; });
    // ASSERT, because the lines below look through the iterator.
    ASSERT_NE(text_op, ops.end());
    EXPECT_EQ(text_op->text, "Initializing");
    EXPECT_EQ(text_op->colour, CLR_BLACK);
    const int width = 12 * 5;  // length x the system font's average width (5 pels)
    // Twelve characters at 5 pels are 60, so the text starts at (200 - 60) / 2 = 70.
    EXPECT_EQ(text_op->x, (200 - width) / 2);
    EXPECT_TRUE(drew_text(group, "Typestyle", CLR_BLACK));
    // Changing the text must be enough to have the control redrawn; the test does not invalidate
    // it.
    WinSetWindowText(text, "Waiting for a snoop server to connect");
    pump();
    EXPECT_TRUE(drew_text(text, "Waiting for a snoop server to connect", CLR_BLACK));
}

TEST_F(Frames, DrawTextFlagsAndColours) {
    open();
    // Keeps the client's own white fills out of the recording, which is counted and indexed below.
    g_paint_white = false;
    HPS hps = WinGetPS(client);
    ASSERT_NE(hps, NULLHANDLE);
    pm::headless::clear_drawing();
    RECTL r{0, 0, 100, 30};
    // A length of -1 means up to the terminating NUL, and the result is the number of characters
    // drawn. DT_ERASERECT adds the fill, which must come before the text or it would cover it.
    EXPECT_EQ(WinDrawText(hps, -1, "!marked", &r, CLR_RED, CLR_CYAN, DT_ERASERECT), 7);
    const auto& ops = pm::headless::drawing();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::Fill);
    EXPECT_EQ(ops[0].colour, CLR_CYAN);
    EXPECT_EQ(ops[1].colour, CLR_RED);
    EXPECT_EQ(ops[1].x, 0);
    EXPECT_EQ(ops[1].y, 30 - 12);  // top-aligned: the baseline is one ascent below the top
    // Word break draws what fits on one line and says how much that was.
    RECTL narrow{0, 0, 30, 30};
    // "one" takes 15 pels, while "one two" would take 35 and the rectangle has 30, so 3 characters
    // are drawn.
    EXPECT_EQ(WinDrawText(hps, -1, "one two three", &narrow, CLR_BLACK, CLR_WHITE, DT_WORDBREAK), 3);
    EXPECT_EQ(WinDrawText(hps, 3, "abcdef", &r, CLR_BLACK, CLR_WHITE, DT_LEFT), 3);
    // 99 is not a colour, and nothing is drawn.
    EXPECT_EQ(WinDrawText(hps, -1, "x", &r, 99, CLR_WHITE, DT_LEFT), 0);
    EXPECT_FALSE(WinFillRect(hps, nullptr, CLR_WHITE));
    EXPECT_TRUE(WinReleasePS(hps));
    // The first release gave the handle up, so the second has nothing to release.
    EXPECT_FALSE(WinReleasePS(hps));
}

TEST_F(Frames, InvalidateOnlyPaintsWhatWasInvalidated) {
    open();
    pm::headless::clear_drawing();
    RECTL r{5, 5, 25, 15};
    WinInvalidateRect(client, &r, FALSE);
    pump();
    const auto& ops = pm::headless::drawing();
    // One fill and nothing else: no other window painted, and the client was not painted twice.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].rect.xLeft, 5);
    EXPECT_EQ(ops[0].rect.xRight, 25);
    EXPECT_EQ(ops[0].rect.yBottom, 5);
    EXPECT_EQ(ops[0].rect.yTop, 15);
}

TEST_F(Frames, InvalidatingWhilePaintingAsksForOneMorePaint) {
    open();
    g_client_paints = 0;
    g_invalidate_while_painting = true;
    WinInvalidateRect(client, nullptr, FALSE);
    pump();
    // The first paint invalidates the window and lowers the flag, and the second finds it lowered.
    // One would mean the request was lost, three that it was repeated.
    EXPECT_EQ(g_client_paints, 2);
}

TEST_F(Frames, MessageBoxStylesAndAnswers) {
    open();
    struct Case {
        USHORT style;
        USHORT answer;
    } cases[] = {
        {MB_OK | MB_ICONHAND | MB_SYSTEMMODAL, MBID_OK},
        {MB_YESNO | MB_ICONHAND, MBID_NO},
        {MB_YESNOCANCEL | MB_ICONQUESTION, MBID_CANCEL},
        {MB_OK | MB_MOVEABLE, MBID_OK},
    };
    for (const Case& c : cases) {
        // The answer has to be set before the call, since WinMessageBox returns only when the box
        // has been answered.
        pm::headless::answer_next_box(c.answer);
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "text", "caption", 0, c.style), c.answer);
    }
    const auto& boxes = pm::headless::boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].owner, frame);
    EXPECT_EQ(boxes[0].caption, "caption");
    EXPECT_EQ(boxes[0].text, "text");
    EXPECT_EQ(boxes[2].style, MB_YESNOCANCEL | MB_ICONQUESTION);
    // No window has this handle, so the box fails with MBID_ERROR rather than appearing without an
    // owner.
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0x7777, "t", "c", 0, MB_OK), MBID_ERROR);
}

}  // namespace
