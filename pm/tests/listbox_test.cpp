// The list box and scroll bar classes and the frame's icon on the headless
// backend: items and handles, owner drawing, painting only what changed,
// keyboard, mouse and wheel, the scroll bars.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "headless_fixture.h"

namespace {

using pm::headless::DrawOp;

// Drives list boxes, a scroll bar and frame icons with window messages and simulated input, then
// checks replies, owner notifications and recorded drawing. Controls report to an owner window
// whose procedure writes into one global log, which also holds the answers that procedure gives
// about item size and drawing. The fixture resets the log and creates the owner before a test
// makes its list. Sent messages act at once, but queued input and painting need pump() before
// their effects can be checked. Tests that look at drawing clear the recorded operations first, so
// that only the next paint counts.
struct OwnerLog {
    std::vector<std::pair<USHORT, USHORT>> controls;  // id, code
    std::vector<OWNERITEM> drawn;
    std::vector<USHORT> measured_items;              // mp2 of each WM_MEASUREITEM
    std::vector<std::pair<USHORT, USHORT>> scrolls;  // WM_VSCROLL command, position
    // Counts each WM_MEASUREITEM and goes on counting when a test clears measured_items, so the
    // two can differ.
    int measured = 0;
    USHORT item_height = 20;
    USHORT item_width = 0;
    // What the owner does with WM_DRAWITEM: 0 leave it to the list, 1 draw
    // and keep the selection state, 2 draw and clear both states.
    int draw_mode = 0;
};
// Global because a window procedure is a plain function with no test object to reach. The fixture
// replaces it for each test so that no entries or settings carry over.
OwnerLog g_owner;

// Records what a control tells its owner and answers from g_owner, so a test steers the replies by
// setting fields before it sends a message or pumps. Messages it does not handle go to the default
// procedure.
MRESULT OwnerProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_CONTROL: g_owner.controls.emplace_back(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)); return nullptr;
        case WM_MEASUREITEM:
            ++g_owner.measured;
            g_owner.measured_items.push_back(SHORT1FROMMP(mp2));
            return MRFROM2SHORT(g_owner.item_height, g_owner.item_width);
        case WM_DRAWITEM: {
            auto* oi = static_cast<OWNERITEM*>(PVOIDFROMMP(mp2));
            // The copy is taken before the states may be cleared below, so the log keeps them as
            // the list sent them.
            g_owner.drawn.push_back(*oi);
            if (g_owner.draw_mode == 0) return MRFROMSHORT(FALSE);
            WinDrawText(oi->hps, -1, "owner", &oi->rclItem, CLR_RED, CLR_CYAN, DT_ERASERECT);
            // The list reads these fields again after the reply. With both states zero it has no
            // highlight left to add, while in mode 1 they stay as they came and the list paints a
            // selected item itself.
            if (g_owner.draw_mode == 2) oi->fsState = oi->fsStateOld = 0;
            return MRFROMSHORT(TRUE);
        }
        case WM_VSCROLL: g_owner.scrolls.emplace_back(SHORT2FROMMP(mp2), SHORT1FROMMP(mp2)); return nullptr;
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

class ListBox : public HeadlessPm {
protected:
    void SetUp() override {
        HeadlessPm::SetUp();
        // Must come before a list is made: an owner-drawn list asks for its item size during
        // creation, and that request belongs in the fresh log with the default height of 20.
        g_owner = OwnerLog{};
        ASSERT_TRUE(WinRegisterClass(hab, "Owner", OwnerProc, 0, 0));
        owner = WinCreateWindow(HWND_DESKTOP, "Owner", "owner", WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 216,
                                NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(owner, NULLHANDLE);
    }
    // The list fills the owner from its origin, so mouse positions given for the owner are also
    // positions in the list. The closing pump() gets the first paint out of the way. A failure is
    // reported with EXPECT because ASSERT can't be used in a function that returns a value.
    HWND make(ULONG style) {
        HWND h = WinCreateWindow(owner, WC_LISTBOX, "", WS_VISIBLE | style, 0, 0, 300, 216, owner, HWND_TOP, 768,
                                 nullptr, nullptr);
        EXPECT_NE(h, NULLHANDLE);
        pump();
        return h;
    }
    // The reply holds an unsigned 16-bit value. Casting it to SHORT turns negative results back
    // into the LIT_ constants, and where goes the other way for the same reason.
    static SHORT insert(HWND list, const char* text, SHORT where = LIT_END) {
        return static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(where)), MPFROMP(text))));
    }
    // Sends a message that takes an index in its first parameter and replies with a 16-bit number.
    // Messages without an index, such as LM_QUERYITEMCOUNT, get the default 0.
    static int query(HWND list, USHORT msg, SHORT index = 0) {
        return static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(list, msg, MPFROMSHORT(static_cast<USHORT>(index)), nullptr)));
    }
    // The items selected, in order.
    static std::vector<int> selected(HWND list) {
        std::vector<int> out;
        // Each answer becomes the item to search after. With items 5 and 6 selected, LIT_FIRST
        // gives 5, 5 gives 6, and 6 gives LIT_NONE, which ends the loop before it is stored.
        for (SHORT i = LIT_FIRST; (i = static_cast<SHORT>(query(list, LM_QUERYSELECTION, i))) != LIT_NONE;)
            out.push_back(i);
        return out;
    }
    static std::string text(HWND list, SHORT index, SHORT max = 100) {
        // The starting text shows up in a comparison if the list writes nothing. max must not
        // exceed the 128 bytes of the buffer.
        char buf[128] = "unchanged";
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), static_cast<USHORT>(max)),
                   MPFROMP(buf));
        return buf;
    }
    // Filtering by window keeps out text drawn by other windows. The operations are copied, so a
    // result stays usable after clear_drawing().
    static std::vector<DrawOp> texts_of(HWND list) {
        std::vector<DrawOp> out;
        for (const DrawOp& op : pm::headless::drawing())
            if (op.kind == DrawOp::Kind::Text && op.hwnd == list) out.push_back(op);
        return out;
    }
    static bool drew_text(HWND list, const std::string& t, LONG colour) {
        for (const DrawOp& op : texts_of(list))
            if (op.text == t && op.colour == colour) return true;
        return false;
    }
    // Later fills cover earlier ones, so the last one around the text's origin gives the colour.
    // The left and bottom edges count as inside and the right and top edges as outside, so
    // adjoining rows do not both match. The result is -99 when no fill matches.
    static LONG fill_under(HWND list, const DrawOp& text) {
        LONG colour = -99;
        for (const DrawOp& op : pm::headless::drawing())
            if (op.kind == DrawOp::Kind::Fill && op.hwnd == list && op.rect.yBottom <= text.y &&
                op.rect.yTop > text.y && op.rect.xLeft <= text.x && op.rect.xRight > text.x)
                colour = op.colour;
        return colour;
    }
    HWND owner = NULLHANDLE;
};

TEST_F(ListBox, ItemsAreInsertedDeletedAndQueried) {
    HWND list = make(0);
    EXPECT_EQ(insert(list, "delta"), 0);
    EXPECT_EQ(insert(list, "alpha"), 1);
    // The list holds delta, alpha at this point and is not sorted itself. Charlie lands at 0,
    // bravo then goes in front of it, and alpha stays last because appended items are not moved.
    EXPECT_EQ(insert(list, "Charlie", LIT_SORTASCENDING), 0) << "sorted before 'delta', case ignored";
    EXPECT_EQ(insert(list, "bravo", LIT_SORTASCENDING), 0);
    EXPECT_EQ(insert(list, "first", 0), 0);
    EXPECT_EQ(query(list, LM_QUERYITEMCOUNT), 5);
    const char* expected[] = {"first", "bravo", "Charlie", "delta", "alpha"};
    for (SHORT i = 0; i < 5; ++i) EXPECT_EQ(text(list, i), expected[i]);
    EXPECT_EQ(query(list, LM_QUERYITEMTEXTLENGTH, 2), 7);
    EXPECT_EQ(text(list, 2, 4), "Cha") << "the text is cut to the buffer, with its zero byte";
    // With five items, 5 is the first index past the end.
    EXPECT_EQ(query(list, LM_QUERYITEMTEXTLENGTH, 5), LIT_ERROR);
    EXPECT_EQ(query(list, LM_QUERYITEMTEXTLENGTH, -4), LIT_ERROR);

    EXPECT_TRUE(SHORT1FROMMR(WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(3), MPFROMLONG(0xABCD1234u))));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(3), nullptr)), 0xABCD1234u);
    EXPECT_FALSE(SHORT1FROMMR(WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(9), MPFROMLONG(1))));

    EXPECT_EQ(query(list, LM_DELETEITEM, 0), 4) << "the result is the number of items left";
    EXPECT_EQ(text(list, 0), "bravo");
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(2), nullptr)), 0xABCD1234u)
        << "handles move with their items";
    // Index 7 does not exist among the four items, so nothing goes and the reply is the unchanged
    // count.
    EXPECT_EQ(query(list, LM_DELETEITEM, 7), 4);
    WinSendMsg(list, LM_DELETEALL, nullptr, nullptr);
    EXPECT_EQ(query(list, LM_QUERYITEMCOUNT), 0);
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), LIT_NONE);
}

// Items in order whatever the mix of changes: inserted at the end, the front
// or between, deleted from the front (a bounded log), the end or between,
// while the list grows and wraps round its storage and the texts of dropped
// items are taken up by new ones (short texts and texts long enough to need
// storage of their own). The list is compared with a plain vector throughout.
TEST_F(ListBox, ItemsStayInOrderThroughEveryMixOfInsertsAndDeletes) {
    HWND list = make(0);
    std::vector<std::string> model;
    // A fixed seed gives the same sequence on each run, so a failure comes back at the same step.
    unsigned state = 12345;
    // Returns a number from 0 to n - 1. It uses the upper bits because the low bits of such a
    // generator repeat after short periods. n must not be 0.
    auto next = [&](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        const unsigned what = next(10);
        // Grows to about 150 items, then holds around there as a log does.
        const bool grow = model.size() < 150 ? what < 7 : what < 5;
        // An empty list has to insert: the delete branch would compute size() - 1 from 0 or call
        // next(0), a division by zero.
        if (grow || model.empty()) {
            // The longest text has 41 characters of prefix, 4 digits and 39 plus signs. That makes
            // 84, so it still fits the 100 bytes that text() asks for.
            const std::string t = (next(2) == 0 ? "item " : "a text long enough to need storage, item ") +
                                  std::to_string(step) + std::string(next(40), '+');
            // A quarter of the inserts go to the front and half to the end through LIT_END. The
            // remaining quarter takes a position from 0 to size(), where size() means appending by
            // index.
            const unsigned where = next(4);
            const SHORT at = where == 0   ? SHORT{0}
                             : where == 1 ? static_cast<SHORT>(next(static_cast<unsigned>(model.size()) + 1))
                                          : SHORT{LIT_END};
            const SHORT got = insert(list, t.c_str(), at);
            const std::size_t expect = at == LIT_END ? model.size() : static_cast<std::size_t>(at);
            ASSERT_EQ(got, static_cast<SHORT>(expect)) << "step " << step;
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(expect), t);
        } else {
            // Half of the deletions take the first item, a quarter the last and a quarter a random
            // one.
            const unsigned where = next(4);
            const std::size_t at = where < 2    ? 0
                                   : where == 2 ? model.size() - 1
                                                : next(static_cast<unsigned>(model.size()));
            ASSERT_EQ(query(list, LM_DELETEITEM, static_cast<SHORT>(at)), static_cast<int>(model.size() - 1))
                << "step " << step;
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // Comparing the whole list at each step would be slow, so it is done on every 37th step
        // and on the last ten, 2990 to 2999.
        if (step % 37 != 0 && step < 2990) continue;
        ASSERT_EQ(query(list, LM_QUERYITEMCOUNT), static_cast<int>(model.size())) << "step " << step;
        for (std::size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(text(list, static_cast<SHORT>(i)), model[i]) << "step " << step << ", item " << i;
    }
    WinSendMsg(list, LM_DELETEALL, nullptr, nullptr);
    EXPECT_EQ(insert(list, "after all went"), 0);
    EXPECT_EQ(text(list, 0), "after all went");
}

TEST_F(ListBox, SelectionNotifiesTheOwnerAndIsQueried) {
    HWND list = make(0);
    for (const char* t : {"a", "b", "c"}) insert(list, t);
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), LIT_NONE);
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), 1);
    ASSERT_FALSE(g_owner.controls.empty());
    // Only the newest notification is compared, so earlier ones do not matter. 768 is the id that
    // make() gives the list.
    EXPECT_EQ(g_owner.controls.back(), std::make_pair(USHORT{768}, LN_SELECT));
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(2), MPFROMSHORT(TRUE));
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), 2) << "one selection at a time";
    EXPECT_EQ(query(list, LM_QUERYSELECTION, 2), LIT_NONE);
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), MPFROMSHORT(FALSE));
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), LIT_NONE);

    HWND multi = make(LS_MULTIPLESEL);
    for (const char* t : {"a", "b", "c"}) insert(multi, t);
    WinSendMsg(multi, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
    WinSendMsg(multi, LM_SELECTITEM, MPFROMSHORT(2), MPFROMSHORT(TRUE));
    EXPECT_EQ(query(multi, LM_QUERYSELECTION, LIT_FIRST), 0);
    // Searching after item 0 passes over the unselected item 1 and finds 2, so both selections
    // were kept.
    EXPECT_EQ(query(multi, LM_QUERYSELECTION, 0), 2);
}

TEST_F(ListBox, TheTopIndexFollowsANewLineAndKeepsTheListFull) {
    HWND list = make(0);
    // 216 pels less the border: 214 / 15 = 14 whole rows.
    for (int i = 0; i < 40; ++i) insert(list, ("line " + std::to_string(i)).c_str());
    WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(39), nullptr);
    // 40 items less 14 rows leaves 26 as the highest top index.
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 26) << "the last item shows at the bottom, not alone at the top";
    WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(5), nullptr);
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 5);
    WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(0), nullptr);
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 4) << "the same items stay in view";
    EXPECT_EQ(text(list, 4), "line 5");
    // An index past the end is refused with FALSE, unlike 39 above, which names an item and is
    // only held back to 26.
    EXPECT_FALSE(SHORT1FROMMR(WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(500), nullptr)));
}

TEST_F(ListBox, OwnerDrawnItemsAreMeasuredAndOfferedToTheOwner) {
    g_owner.item_height = 20;
    g_owner.item_width = 900;
    HWND list = make(LS_OWNERDRAW | LS_HORZSCROLL);
    EXPECT_EQ(g_owner.measured, 1) << "measured while it is created";
    // Drops the entry made during creation, so that the list further down holds just the items
    // measured on insertion.
    g_owner.measured_items.clear();
    insert(list, "plain");
    insert(list, "marked");
    // Gives item 1 a handle that differs from item 0's zero, so the hItem checks can tell the two
    // apart.
    WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(1), MPFROMLONG(1));
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
    g_owner.drawn.clear();
    pm::headless::clear_drawing();
    pump();
    ASSERT_EQ(g_owner.drawn.size(), 2u);
    const OWNERITEM& first = g_owner.drawn[0];
    EXPECT_EQ(first.hwnd, list);
    EXPECT_NE(first.hps, NULLHANDLE);
    EXPECT_EQ(first.idItem, 0);
    EXPECT_EQ(first.hItem, 0u);
    EXPECT_EQ(first.fsState, TRUE);
    EXPECT_EQ(first.fsStateOld, FALSE);
    EXPECT_EQ(first.rclItem.yTop - first.rclItem.yBottom, 20);
    EXPECT_EQ(g_owner.drawn[1].hItem, 1u);
    EXPECT_EQ(g_owner.drawn[1].idItem, 1);
    // y grows upwards, so the second item lies below the first and its top edge is the first one's
    // bottom edge.
    EXPECT_EQ(g_owner.drawn[1].rclItem.yTop, first.rclItem.yBottom);
    // Left to the list: the selected item white on dark blue, the other black on white.
    ASSERT_TRUE(drew_text(list, "plain", CLR_WHITE));
    ASSERT_TRUE(drew_text(list, "marked", CLR_BLACK));
    for (const DrawOp& op : texts_of(list))
        EXPECT_EQ(fill_under(list, op), op.text == "plain" ? CLR_DARKBLUE : CLR_WHITE) << op.text;

    // Drawn by the owner, states cleared: nothing of the list's own.
    g_owner.draw_mode = 2;
    pm::headless::clear_drawing();
    // No item has changed, so the list must be invalidated as a whole to be painted again with the
    // new draw mode.
    WinInvalidateRect(list, nullptr, FALSE);
    pump();
    EXPECT_FALSE(drew_text(list, "plain", CLR_WHITE));
    EXPECT_TRUE(drew_text(list, "owner", CLR_RED));
    // Drawn by the owner, states left: the list shows the selection.
    g_owner.draw_mode = 1;
    pm::headless::clear_drawing();
    WinInvalidateRect(list, nullptr, FALSE);
    pump();
    // Only the selected item gets the list's own white text. The other has no state to show, so
    // the list adds nothing for it.
    EXPECT_TRUE(drew_text(list, "plain", CLR_WHITE));
    EXPECT_FALSE(drew_text(list, "marked", CLR_BLACK));

    // A list with a horizontal scroll bar measured each item as it came.
    EXPECT_EQ(g_owner.measured_items, (std::vector<USHORT>{0, 1}));
    // A new item height: measured again (the whole list, then each item) and
    // drawn at that height.
    g_owner.drawn.clear();
    g_owner.measured_items.clear();
    WinSendMsg(list, LM_SETITEMHEIGHT, MPFROMSHORT(31), nullptr);
    // The first 0 comes from measuring the list as a whole, the 0 and 1 after it from the items.
    // The owner still answers 20, yet the rows come out 31 high, so the height in the message wins
    // over the reply.
    EXPECT_EQ(g_owner.measured_items, (std::vector<USHORT>{0, 0, 1}));
    pump();
    ASSERT_FALSE(g_owner.drawn.empty());
    EXPECT_EQ(g_owner.drawn[0].rclItem.yTop - g_owner.drawn[0].rclItem.yBottom, 31);
}

TEST_F(ListBox, OnlyRowsThatChangedArePaintedAgain) {
    HWND list = make(0);
    for (int i = 0; i < 10; ++i) insert(list, ("row " + std::to_string(i)).c_str());
    pump();
    pm::headless::clear_drawing();
    WinSendMsg(list, LM_SETITEMTEXT, MPFROMSHORT(3), MPFROMP("changed"));
    pump();
    std::vector<DrawOp> drawn = texts_of(list);
    // A single text operation shows that the nine other rows were not drawn again.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "changed");

    // An item added below the view changes nothing that shows.
    for (int i = 10; i < 30; ++i) insert(list, ("row " + std::to_string(i)).c_str());
    pump();
    pm::headless::clear_drawing();
    insert(list, "hidden");
    WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(29), nullptr);
    pump();
    EXPECT_TRUE(texts_of(list).empty());
}

TEST_F(ListBox, KeyboardMouseAndWheelMoveTheSelectionAndTheView) {
    HWND list = make(0);
    for (int i = 0; i < 40; ++i) insert(list, ("line " + std::to_string(i)).c_str());
    WinSetFocus(HWND_DESKTOP, list);
    pump();
    pm::headless::push_key(owner, VK_DOWN, 0);
    pump();
    // Nothing was selected before, so the first step down picks item 0 instead of moving on from
    // it.
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), 0);
    pm::headless::push_key(owner, VK_DOWN, 0);
    pump();
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), 1);
    EXPECT_EQ(g_owner.controls.back(), std::make_pair(USHORT{768}, LN_SELECT));
    pm::headless::push_key(owner, VK_END, 0);
    pump();
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), 39);
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 26) << "the selected item is brought into view";
    pm::headless::push_key(owner, VK_PAGEUP, 0);
    pump();
    // A page is the 14 whole rows: 39 - 14 = 25.
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), 25);
    pm::headless::push_key(owner, VK_HOME, 0);
    pump();
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 0);

    // The wheel scrolls three rows a notch; a click selects the row under it.
    pm::headless::push_mouse(owner, 50, 100, 5, true);
    pm::headless::push_mouse(owner, 50, 100, 5, false);
    pump();
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 3);
    pm::headless::push_mouse(owner, 50, 100, 4, true);
    pump();
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 0);
    // Row 2 from the top: y = 215 - 1 - 2 * 15 - 7.
    pm::headless::push_mouse(owner, 50, 177, 1, true);
    pm::headless::push_mouse(owner, 50, 177, 1, false);
    pump();
    EXPECT_EQ(query(list, LM_QUERYSELECTION, LIT_FIRST), 2);
}

TEST_F(ListBox, TheVerticalScrollBarFollowsAndScrollsTheList) {
    HWND list = make(0);
    // The list creates its scroll bars as child windows, the vertical one with id 1 and the
    // horizontal one with id 2.
    HWND vbar = WinWindowFromID(list, 1);
    ASSERT_NE(vbar, NULLHANDLE);
    EXPECT_FALSE(WinIsWindowEnabled(vbar)) << "nothing to scroll yet";
    for (int i = 0; i < 40; ++i) insert(list, ("line " + std::to_string(i)).c_str());
    EXPECT_TRUE(WinIsWindowEnabled(vbar));
    const ULONG range = LONGFROMMR(WinSendMsg(vbar, SBM_QUERYRANGE, nullptr, nullptr));
    EXPECT_EQ(LOUSHORT(range), 0);
    // The range ends at the highest top index, 40 - 14 = 26, not at the last item.
    EXPECT_EQ(HIUSHORT(range), 26);
    WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(10), nullptr);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(vbar, SBM_QUERYPOS, nullptr, nullptr)), 10);
    pump();
    // A click on the lower arrow scrolls one line, on the track below the slider one page.
    pm::headless::push_mouse(owner, 292, 3, 1, true);
    pump();
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 11);
    pm::headless::push_mouse(owner, 292, 30, 1, true);
    pump();
    // One page is 14 rows: 11 + 14 = 25, still within the range of 26.
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 25);
    EXPECT_FALSE(WinWindowFromID(list, 2)) << "no horizontal bar without LS_HORZSCROLL";
}

TEST_F(ListBox, AScrollBarTellsItsOwnerAndKeepsItsPositionInRange) {
    HWND bar = WinCreateWindow(owner, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 0, 0, 16, 200, owner, HWND_TOP, 5,
                               nullptr, nullptr);
    ASSERT_NE(bar, NULLHANDLE);
    WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(50), MPFROM2SHORT(0, 20));
    // Position 50 lies outside the range 0 to 20 and is held at its upper end.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, nullptr, nullptr)), 20);
    WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(7), nullptr);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, nullptr, nullptr)), 7);
    pump();
    pm::headless::push_mouse(owner, 8, 195, 1, true);  // upper arrow
    // The key is queued before the bar has the focus. It still reaches the bar because the input
    // is only handed out by pump(), after WinSetFocus.
    pm::headless::push_key(owner, VK_PAGEDOWN, 0);
    WinSetFocus(HWND_DESKTOP, bar);
    pump();
    ASSERT_GE(g_owner.scrolls.size(), 3u);
    EXPECT_EQ(g_owner.scrolls[0], std::make_pair(SB_LINEUP, USHORT{7}));
    EXPECT_EQ(g_owner.scrolls[1].first, SB_ENDSCROLL);
    EXPECT_EQ(g_owner.scrolls[2].first, SB_PAGEDOWN);
    // The bar only reports the request. OwnerProc logs it without sending SBM_SETPOS, so the
    // position stays at 7.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, nullptr, nullptr)), 7) << "the owner moves the slider";
}

TEST_F(ListBox, AFrameShowsItsIconResource) {
    // 8 x 2: transparent, black, white, inverted (shown black), twice each.
    const BYTE and_mask[] = {0xC3, 0xC3};
    const BYTE xor_mask[] = {0x0F, 0x0F};
    const ICONDEF icon{8, 2, 4, 1, and_mask, xor_mask};
    ASSERT_TRUE(WinRegisterIconResource(NULLHANDLE, 42, &icon));
    FRAMECDATA fcd{10, FCF_TITLEBAR | FCF_ICON, NULLHANDLE, 42};
    HWND frame =
        WinCreateWindow(HWND_DESKTOP, WC_FRAME, "icon", 0, 0, 0, 100, 100, NULLHANDLE, HWND_TOP, 42, &fcd, nullptr);
    ASSERT_NE(frame, NULLHANDLE);
    const std::vector<std::string> rows = pm::headless::surface_icon(frame);
    ASSERT_EQ(rows.size(), 2u);
    // A dot is a transparent pel, # a black one and o a white one. The last pair is the inverted
    // one, which also appears as #.
    EXPECT_EQ(rows[0], "..##oo##");
    // No icon is registered under 43, so the frame asks for one that can't be found.
    FRAMECDATA other{10, FCF_TITLEBAR | FCF_ICON, NULLHANDLE, 43};
    HWND plain =
        WinCreateWindow(HWND_DESKTOP, WC_FRAME, "none", 0, 0, 0, 100, 100, NULLHANDLE, HWND_TOP, 43, &other, nullptr);
    ASSERT_NE(plain, NULLHANDLE) << "a frame without an icon resource is still made";
    EXPECT_TRUE(pm::headless::surface_icon(plain).empty());
    EXPECT_FALSE(WinRegisterIconResource(NULLHANDLE, 44, nullptr));
}

}  // namespace

TEST_F(ListBox, AnExtendedSelectionListSelectsRangesByClickShiftClickDragAndShiftKeys) {
    HWND list = make(LS_EXTENDEDSEL);
    for (int i = 0; i < 40; ++i) insert(list, ("line " + std::to_string(i)).c_str());
    pump();
    // Rows are 15 pels high from y = 214 down: the middle of row r is 207 - 15 r.
    auto row_y = [](int r) { return 207 - 15 * r; };
    pm::headless::push_mouse(owner, 50, row_y(1), 1, true);
    pm::headless::push_mouse(owner, 50, row_y(1), 1, false);
    pump();
    EXPECT_EQ(selected(list), (std::vector<int>{1}));
    // Shift keeps the starting row at 1 and moves only the other end, so the range runs from 1 to
    // 4, and the Shift+Down that follows extends it to 5.
    pm::headless::push_mouse(owner, 50, row_y(4), 1, true, KC_SHIFT);
    pm::headless::push_mouse(owner, 50, row_y(4), 1, false, KC_SHIFT);
    pump();
    EXPECT_EQ(selected(list), (std::vector<int>{1, 2, 3, 4})) << "shift-click: from the last click to there";
    pm::headless::push_key(owner, VK_DOWN, 0, KC_SHIFT);
    pump();
    EXPECT_EQ(selected(list), (std::vector<int>{1, 2, 3, 4, 5}));
    // A drag from row 6 up to row 3 and back down to row 5.
    pm::headless::push_mouse(owner, 50, row_y(6), 1, true);
    pm::headless::push_mouse(owner, 50, row_y(3), 0, false);
    pump();
    EXPECT_EQ(selected(list), (std::vector<int>{3, 4, 5, 6}));
    pm::headless::push_mouse(owner, 50, row_y(5), 0, false);
    pm::headless::push_mouse(owner, 50, row_y(5), 1, false);
    pump();
    // The range is worked out anew from row 6 to the pointer, so moving back gives up rows 3 and 4
    // again.
    EXPECT_EQ(selected(list), (std::vector<int>{5, 6}));
    // Moving the pointer with the button up selects nothing more.
    pm::headless::push_mouse(owner, 50, row_y(9), 0, false);
    pump();
    EXPECT_EQ(selected(list), (std::vector<int>{5, 6}));
    // A drag past the bottom row scrolls a row a move and takes it in; back
    // inside, the row under the pointer counts again. (All in one go: the
    // list's timer, which scrolls on while the pointer is held outside, only
    // ticks when no input is waiting.)
    pm::headless::push_mouse(owner, 50, row_y(12), 1, true);
    // y = -5 is below the list. Three moves there take the top index from 0 to 3, so row 10 of the
    // view is then item 3 + 10 = 13.
    for (int i = 0; i < 3; ++i) pm::headless::push_mouse(owner, 50, -5, 0, false);
    pm::headless::push_mouse(owner, 50, row_y(10), 0, false);
    pump();
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 3) << "a row for each move below";
    EXPECT_EQ(selected(list), (std::vector<int>{12, 13})) << "row 10 of the view is item 13";
    pm::headless::push_mouse(owner, 50, row_y(10), 1, false);
    pump();
    EXPECT_EQ(selected(list), (std::vector<int>{12, 13}));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << "the button up lets the mouse go";
    // Once more from row 6 up to row 5, the view back at the top.
    WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(0), nullptr);
    pm::headless::push_mouse(owner, 50, row_y(6), 1, true);
    pm::headless::push_mouse(owner, 50, row_y(5), 0, false);
    pm::headless::push_mouse(owner, 50, row_y(5), 1, false);
    pump();
    EXPECT_EQ(selected(list), (std::vector<int>{5, 6}));
    // Items going away above take the selection along with the rest.
    WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(0), nullptr);
    EXPECT_EQ(selected(list), (std::vector<int>{4, 5}));
    pm::headless::push_key(owner, VK_UP, 0, KC_SHIFT);
    pump();
    EXPECT_EQ(selected(list), (std::vector<int>{3, 4, 5})) << "the range still starts where the drag began";
}

// Held below the rows (or above them) without moving, a drag goes on
// scrolling a row at a time and taking the rows in, as desktop lists do,
// until the button is up; back inside the rows it stops.
TEST_F(ListBox, ADragHeldOutsideTheRowsGoesOnScrollingUntilTheButtonIsUp) {
    HWND list = make(LS_EXTENDEDSEL);
    for (int i = 0; i < 60; ++i) insert(list, ("line " + std::to_string(i)).c_str());
    pump();
    // Both ends are included, so range(5, 7) is 5, 6, 7.
    auto range = [](int from, int to) {
        std::vector<int> out;
        for (int i = from; i <= to; ++i) out.push_back(i);
        return out;
    };
    // The scrolling runs on a timer in real time, so this alternates pumping with short sleeps. It
    // gives up after 400 rounds, about two seconds of sleep, and then returns whether the
    // condition holds.
    auto pump_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            pump();
            DosSleep(5);
        }
        return done();
    };
    auto top = [&] { return query(list, LM_QUERYTOPINDEX); };
    const int rows = 14;  // whole rows of 15 pels in the list's 214
    pm::headless::push_mouse(owner, 50, 207 - 15 * 5, 1, true);
    pm::headless::push_mouse(owner, 50, -5, 0, false);
    pump();
    // The one move below the list accounts for a single row. Reaching 8 needs the timer to go on
    // scrolling with no further input.
    ASSERT_TRUE(pump_until([&] { return top() >= 8; })) << "held below, the list scrolled to " << top();
    pm::headless::push_mouse(owner, 50, -5, 1, false);
    pump();
    // Read after the release, because the timer may have gone past 8 by then. With a top index of
    // 8 the last row in view is 8 + 14 - 1 = 21, so the selection would be 5 to 21.
    const int held = top();
    EXPECT_EQ(selected(list), range(5, held + rows - 1)) << "every row that scrolled in is taken in";
    // Waits about 200 ms in all, to give a timer that is still running the chance to move the
    // view.
    for (int i = 0; i < 10; ++i) {
        DosSleep(20);
        pump();
    }
    EXPECT_EQ(top(), held) << "the button up stops it";
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);

    // Above the rows, up to the first; back inside, it stops there.
    pm::headless::push_mouse(owner, 50, 207 - 15 * 3, 1, true);
    pm::headless::push_mouse(owner, 50, 230, 0, false);
    pump();
    ASSERT_TRUE(pump_until([&] { return top() == 0; })) << "held above, the list scrolled to " << top();
    EXPECT_EQ(selected(list), range(0, held + 3));
    // The top index is 0 now, so row 2 is item 2 and the range shrinks from 0 to 2 at its upper
    // end. The wait that follows shows that the view no longer moves.
    pm::headless::push_mouse(owner, 50, 207 - 15 * 2, 0, false);
    pump();
    for (int i = 0; i < 5; ++i) {
        DosSleep(20);
        pump();
    }
    EXPECT_EQ(selected(list), range(2, held + 3)) << "inside, the row under the pointer counts";
    pm::headless::push_mouse(owner, 50, 207 - 15 * 2, 1, false);
    pump();
}

TEST_F(ListBox, TellsHowManyRowsItShowsAndEveryChangeOfTheView) {
    HWND list = make(0);
    // 14 rows take 210 pels, and the 4 that remain are not counted as a row.
    EXPECT_EQ(query(list, LM_QUERYVIEWCOUNT), 14) << "214 pels of rows 15 high";
    for (int i = 0; i < 40; ++i) insert(list, ("line " + std::to_string(i)).c_str());
    pump();
    g_owner.controls.clear();
    // Counts only the LN_SCROLL notices from this list, as other notices such as LN_SELECT share
    // the log.
    auto scrolls = [&] {
        return std::count(g_owner.controls.begin(), g_owner.controls.end(), std::make_pair(USHORT{768}, LN_SCROLL));
    };
    WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(10), nullptr);
    EXPECT_EQ(scrolls(), 1);
    pm::headless::push_mouse(owner, 50, 100, 4, true);
    pump();
    // One wheel notch moves the view by several rows but is reported once.
    EXPECT_EQ(scrolls(), 2) << "the wheel";
    pm::headless::push_key(owner, VK_END, 0);
    WinSetFocus(HWND_DESKTOP, list);
    pump();
    EXPECT_EQ(query(list, LM_QUERYTOPINDEX), 26);
    EXPECT_EQ(scrolls(), 3) << "a key that moves the view";
    WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(26), nullptr);
    EXPECT_EQ(scrolls(), 3) << "no change, no word";
}

TEST_F(ListBox, ScrollsAsFarAsItsWidestItemHeld) {
    // The owner measures each item: as wide as its text says.
    struct Width {
        // Reads the text of the item being measured and returns its number as the width, with a
        // height of 15. During creation the list may not be found by its id yet; buf then keeps
        // "0" and the width is 0. Other messages go on to OwnerProc.
        static MRESULT proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
            if (msg == WM_MEASUREITEM) {
                HWND list = WinWindowFromID(hwnd, 768);
                char buf[16] = "0";
                if (list != NULLHANDLE)
                    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(SHORT1FROMMP(mp2), sizeof buf), MPFROMP(buf));
                return MRFROM2SHORT(15, static_cast<USHORT>(std::atoi(buf)));
            }
            return OwnerProc(hwnd, msg, mp1, mp2);
        }
    };
    // Has to happen before make(), since the list first asks for a measurement while it is being
    // created.
    WinSubclassWindow(owner, Width::proc);
    HWND list = make(LS_OWNERDRAW | LS_HORZSCROLL);
    HWND hbar = WinWindowFromID(list, 2);
    ASSERT_NE(hbar, NULLHANDLE);
    auto range = [&] { return HIUSHORT(LONGFROMMR(WinSendMsg(hbar, SBM_QUERYRANGE, nullptr, nullptr))); };
    // The interior is 300 - 2 - 16 = 282 pels wide.
    for (const char* w : {"100", "900", "300"}) insert(list, w);
    EXPECT_EQ(range(), 900 - 282);
    WinSendMsg(list, LM_SETITEMTEXT, MPFROMSHORT(2), MPFROMP("2000"));
    EXPECT_EQ(range(), 2000 - 282) << "a changed text is measured again";
    WinSendMsg(list, WM_HSCROLL, MPFROMSHORT(2), MPFROM2SHORT(2000, SB_SLIDERPOSITION));
    // The requested 2000 is held at the end of the range, 2000 - 282 = 1718.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(hbar, SBM_QUERYPOS, nullptr, nullptr)), 2000 - 282);
    WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(2), nullptr);
    EXPECT_EQ(range(), 900 - 282) << "the widest line gone, the range shrinks";
    // The old position of 1718 lies beyond the new range, so it is pulled back to 618 along with
    // it.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(hbar, SBM_QUERYPOS, nullptr, nullptr)), 900 - 282);
}
