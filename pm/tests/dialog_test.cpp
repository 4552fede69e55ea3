// The dialog manager and its controls on the headless backend: templates in
// dialog units, the modal loop, the keyboard interface, entry fields, push
// buttons and check boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "headless_fixture.h"

namespace {

constexpr USHORT kDlgId = 500;
// Set and Cancel carry the standard DID_OK and DID_CANCEL, so the result of run() and the ids in
// commands() can be compared with kOk and kCancel directly.
constexpr USHORT kEntry = 10, kCheck = 11, kAuto = 12, kOk = DID_OK, kCancel = DID_CANCEL, kLabel = 13, kOther = 14;

// The order of this table is part of the tests. Tab follows it, the label stands just before the
// entry field so that its mnemonic focuses that field, and WS_GROUP on Set opens the group in
// which the arrow keys move. Other has no WS_TABSTOP, so Tab passes it by while the arrows still
// reach it.
const DLGITEM kItems[] = {
    {WC_STATIC, "~Name:", SS_TEXT | WS_GROUP | WS_VISIBLE, 4, 40, 40, 8, kLabel},
    {WC_ENTRYFIELD, "start", ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 48, 40, 60, 9, kEntry},
    {WC_BUTTON, "~Bold", BS_CHECKBOX | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 4, 26, 40, 10, kCheck},
    {WC_BUTTON, "Auto", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 48, 26, 40, 10, kAuto},
    {WC_BUTTON, "~Set", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 4, 4, 38, 13, kOk},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 48, 4, 38, 13, kCancel},
    {WC_BUTTON, "Other", BS_PUSHBUTTON | WS_VISIBLE, 90, 4, 30, 13, kOther},
};
const DLGTEMPLATE kTemplate = {WS_VISIBLE | FS_DLGBORDER, 0, "Test", 10, 20, 120, 54, 850, kItems, std::size(kItems)};

// One WM_COMMAND or WM_CONTROL as the dialog procedure got it. For WM_CONTROL, code is the
// notification from the high half of mp1; for WM_COMMAND it is the source of the command, taken
// from mp2.
struct Seen {
    USHORT msg;
    USHORT id;
    USHORT code;
};
// The list outlives a single test, so SetUp empties it. A test that runs several dialogs and
// compares the whole list has to clear it between them.
std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}
// These two are written at WM_INITDLG and not reset by SetUp, so they mean something only after
// load().
PVOID g_init_param = nullptr;
HWND g_init_focus = NULLHANDLE;
// The entry field's text at the latest WM_COMMAND. It is copied then because the dialog window no
// longer exists once run() has returned.
std::string g_last_entry;

// Records what it gets and leaves the rest to the defaults.
MRESULT RecordingDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        g_init_param = mp2;
        g_init_focus = HWNDFROMMP(mp1);
    }
    if (msg == WM_COMMAND || msg == WM_CONTROL) seen().push_back({msg, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)});
    if (msg == WM_COMMAND) {
        // The push above took code from mp1, which suits WM_CONTROL; a command names its source in
        // mp2, so the value is replaced here.
        seen().back().code = SHORT1FROMMP(mp2);
        // Large enough for the longest text a test sets, 255 characters and the terminating NUL.
        char buf[300];
        WinQueryDlgItemText(hwnd, kEntry, sizeof buf, buf);
        g_last_entry = buf;
    }
    // The default procedure is what ends the dialog on a command. The entry text must be read
    // before this call, and a command that did not get here would leave run() waiting for its
    // watchdog.
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The usual order is load(), then key() or type() to queue the input, then run(), which works
// through the queue and returns the id that ended the dialog. Nothing needs to be typed while the
// modal loop is running, so the script and the loop share one thread.
class Dialogs : public HeadlessPm {
protected:
    void SetUp() override {
        HeadlessPm::SetUp();
        seen().clear();
        // Has to come before load(), which finds the template by kDlgId. The template and its
        // items are constants at namespace scope, so the registered pointer stays good for the
        // whole program.
        ASSERT_TRUE(WinRegisterDlgResource(NULLHANDLE, kDlgId, &kTemplate));
        // The owner's corner at 100, 100 is the origin from which the layout test computes the
        // dialog's position.
        owner = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Owner", WS_VISIBLE, 100, 100, 400, 300, NULLHANDLE, HWND_TOP,
                                1, nullptr, nullptr);
        ASSERT_NE(owner, NULLHANDLE);
    }
    HWND load() {
        // The address of owner serves as a creation parameter that is easy to recognize when it
        // comes back in WM_INITDLG.
        HWND dlg = WinLoadDlg(HWND_DESKTOP, owner, RecordingDlgProc, NULLHANDLE, kDlgId, &owner);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(dlg, NULLHANDLE);
        return dlg;
    }
    // Runs the dialog with a watchdog that ends a dialog the script left open.
    USHORT run(HWND dlg) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lock(m);
            // The wait returns the value of done, so neither a spurious wake-up nor a notification
            // sent before the wait began can be mistaken for a timeout. On a real timeout the
            // posted WM_QUIT makes WinProcessDlg return DID_ERROR, and the test fails instead of
            // hanging.
            if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
                WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
        });
        const USHORT r = WinProcessDlg(dlg);
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        // The thread uses m, cv and done by reference, so it must be finished before they go out
        // of scope; destroying a thread that is still joinable would also terminate the program.
        watchdog.join();
        return r;
    }
    // Queues the press and the release, as a real key stroke gives both. A plain character has
    // vkey 0 and a key without a character has ch 0.
    void key(HWND dlg, USHORT vkey, char ch = 0, USHORT mods = 0) {
        pm::headless::push_key(dlg, vkey, ch, mods);
        pm::headless::push_key_release(dlg, vkey, ch, mods);
    }
    void type(HWND dlg, const std::string& s) {
        // The space bar is a virtual key as well as a character; the other characters go with vkey
        // 0.
        for (char c : s) key(dlg, c == ' ' ? VK_SPACE : 0, c);
    }
    std::string text(HWND dlg, USHORT id) {
        char buf[256];
        WinQueryDlgItemText(dlg, id, sizeof buf, buf);
        return buf;
    }
    // The ids of the commands alone, in order of arrival. Notifications from the controls stay in
    // seen() and do not disturb the comparison.
    std::vector<USHORT> commands() const {
        std::vector<USHORT> out;
        for (const Seen& s : seen())
            if (s.msg == WM_COMMAND) out.push_back(s.id);
        return out;
    }
    HWND owner = NULLHANDLE;
};

TEST_F(Dialogs, TheTemplateIsLaidOutInDialogUnitsOfTheSystemFontBesideTheOwner) {
    const HWND dlg = load();
    // System font: average width 5, height 15 (see pm/headless.h).
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(dlg, &swp));
    EXPECT_EQ(swp.cx, 150);                // 120 * 5 / 4
    EXPECT_EQ(swp.cy, (54 * 15 + 4) / 8);  // 101
    // A horizontal unit is a quarter of the average width, a vertical one an eighth of the height,
    // and half the divisor is added to round to the nearest pel: 52 / 4 = 13 gives x = 113, and
    // 304 / 8 = 38 gives y = 138.
    EXPECT_EQ(swp.x, 100 + (10 * 5 + 2) / 4);
    EXPECT_EQ(swp.y, 100 + (20 * 15 + 4) / 8);
    const HWND entry = WinWindowFromID(dlg, kEntry);
    ASSERT_TRUE(WinQueryWindowPos(entry, &swp));
    // From the item's 48, 40, 60, 9: 48 * 5 / 4 = 60, 40 * 15 / 8 = 75, 60 * 5 / 4 = 75, and 9 *
    // 15 / 8 = 16.875, rounded to 17.
    EXPECT_EQ(swp.x, 60);
    EXPECT_EQ(swp.y, 75);
    EXPECT_EQ(swp.cx, 75);
    EXPECT_EQ(swp.cy, 17);
    // The tilde remains part of the window text; it is only left out when the text is drawn.
    EXPECT_EQ(text(dlg, kLabel), "~Name:");
    EXPECT_EQ(WinQueryWindowULong(WinWindowFromID(dlg, kOk), QWL_STYLE) & BS_DEFAULT, BS_DEFAULT);
    // WM_INITDLG came with the creation parameter and the first tab stop.
    EXPECT_EQ(g_init_param, &owner);
    EXPECT_EQ(g_init_focus, entry);
    // TRUE converts dialog units to pels: 8 * 5 / 4 = 10 and 16 * 15 / 8 = 30.
    POINTL p{8, 16};
    ASSERT_TRUE(WinMapDlgPoints(dlg, &p, 1, TRUE));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 30);
    WinDestroyWindow(dlg);
}

TEST_F(Dialogs, EnterPressesTheDefaultButtonAndEscapeCancels) {
    HWND dlg = load();
    // The focus is in the entry field, so Enter goes to the button with BS_DEFAULT.
    key(dlg, VK_NEWLINE);
    EXPECT_EQ(run(dlg), kOk);
    EXPECT_EQ(commands(), std::vector<USHORT>{kOk});
    EXPECT_EQ(seen().back().code, CMDSRC_PUSHBUTTON);

    seen().clear();
    dlg = load();
    key(dlg, VK_ESC);
    EXPECT_EQ(run(dlg), kCancel);
    EXPECT_EQ(commands(), std::vector<USHORT>{kCancel});

    seen().clear();
    dlg = load();
    // Closing the window must give the same result as Escape.
    pm::headless::push_close(dlg);
    EXPECT_EQ(run(dlg), kCancel);
}

TEST_F(Dialogs, TabVisitsTheTabStopsInTableOrderAndEnterPressesTheFocusedButton) {
    HWND dlg = load();
    key(dlg, VK_TAB);  // entry -> Bold
    key(dlg, VK_TAB);  // -> Auto
    key(dlg, VK_TAB);  // -> Set
    key(dlg, VK_TAB);  // -> Cancel (Other has no tab stop)
    key(dlg, VK_NEWLINE);
    EXPECT_EQ(run(dlg), kCancel);

    dlg = load();
    key(dlg, VK_BACKTAB);  // entry -> Cancel, wrapping
    key(dlg, VK_BACKTAB);  // -> Set
    // Set opens the group and Other, the last item of the table, ends it, so going left from Set
    // comes round to Other.
    key(dlg, VK_LEFT);     // within the buttons' group: -> Other, wrapping
    key(dlg, VK_SPACE, ' ');
    EXPECT_EQ(run(dlg), kOther);
}

TEST_F(Dialogs, AMnemonicPressesItsButtonAndALabelsMnemonicFocusesTheNextItem) {
    HWND dlg = load();
    key(dlg, 0, 'b', KC_ALT);  // Bold: a plain check box reports the click and stays unchecked
    key(dlg, 0, 'n', KC_ALT);  // Name: back to the entry field
    type(dlg, "s");            // in the entry field a letter is typed, not a mnemonic
    key(dlg, VK_TAB);
    key(dlg, 0, 's');  // outside it, the letter alone presses Set
    EXPECT_EQ(run(dlg), kOk);
    std::vector<USHORT> clicked;
    // Notifications of the entry field are left out, since moving the focus and typing may produce
    // some; only the clicks matter here.
    for (const Seen& s : seen())
        if (s.msg == WM_CONTROL && s.id != kEntry) clicked.push_back(s.id);
    EXPECT_EQ(clicked, std::vector<USHORT>{kCheck});
    // Coming back to the field selects "start", so the typed letter replaces it.
    EXPECT_EQ(g_last_entry, "s");
}

TEST_F(Dialogs, ATildeInAnEntryFieldsTextIsNoMnemonic) {
    HWND dlg = load();
    // The entry field comes before Set in the table, so a search that looked for tildes in its
    // text would find the "~s" here first and never press Set.
    WinSetDlgItemText(dlg, kEntry, "\\pipe\\~snoop");
    key(dlg, 0, 's', KC_ALT);  // Set's mnemonic, not the entry field's text
    EXPECT_EQ(run(dlg), kOk);
    EXPECT_EQ(g_last_entry, "\\pipe\\~snoop");
}

TEST_F(Dialogs, PlainCheckBoxesAreSetByTheProgramAndAutomaticOnesByTheClick) {
    const HWND dlg = load();
    const HWND check = WinWindowFromID(dlg, kCheck), automatic = WinWindowFromID(dlg, kAuto);
    WinSendMsg(check, BM_CLICK, nullptr, nullptr);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(check, BM_QUERYCHECK, nullptr, nullptr)), 0);
    // BM_SETCHECK answers with the state before the change: 0 when the box is checked here, 1 when
    // it is unchecked below.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(check, BM_SETCHECK, MPFROMSHORT(1), nullptr)), 0);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(check, BM_QUERYCHECK, nullptr, nullptr)), 1);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(check, BM_SETCHECK, MPFROMSHORT(0), nullptr)), 1);
    WinSendMsg(automatic, BM_CLICK, nullptr, nullptr);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(automatic, BM_QUERYCHECK, nullptr, nullptr)), 1);
    std::vector<USHORT> clicked;
    for (const Seen& s : seen())
        if (s.msg == WM_CONTROL && s.code == BN_CLICKED) clicked.push_back(s.id);
    // One click from each box. The two BM_SETCHECK calls add none, so a change made by the program
    // is not reported as a click.
    EXPECT_EQ(clicked, (std::vector<USHORT>{kCheck, kAuto}));
    WinDestroyWindow(dlg);
}

TEST_F(Dialogs, AMouseClickOnAPushButtonEndsTheDialogThroughTheDefaultProcedure) {
    HWND dlg = load();
    SWP swp;
    WinQueryWindowPos(WinWindowFromID(dlg, kCancel), &swp);
    // The button's position is relative to the dialog, as are the mouse coordinates, and 5 pels in
    // from its lower left corner is inside the button.
    pm::headless::push_mouse(dlg, swp.x + 5, swp.y + 5, 1, true);
    pm::headless::push_mouse(dlg, swp.x + 5, swp.y + 5, 1, false);
    EXPECT_EQ(run(dlg), kCancel);
    EXPECT_EQ(WinIsWindow(hab, dlg), FALSE);
}

TEST_F(Dialogs, TheEntryFieldEditsWithTheCursorKeysAndSelectsAllOnFocus) {
    // Each case starts from a new dialog whose "start" is selected by the focus. For example, End
    // and Left put the cursor before the last "t", and Backspace then takes the "r", leaving
    // "stat".
    struct Case {
        const char* name;
        std::vector<std::pair<USHORT, char>> keys;  // vkey, character
        const char* expected;
    };
    const Case cases[] = {
        {"typing replaces the text selected on focus", {{0, 'x'}, {0, 'y'}}, "xy"},
        {"End then typing appends", {{VK_END, 0}, {0, '!'}}, "start!"},
        {"Home, Delete", {{VK_HOME, 0}, {VK_DELETE, 0}}, "tart"},
        {"End, Left, Backspace", {{VK_END, 0}, {VK_LEFT, 0}, {VK_BACKSPACE, 0}}, "stat"},
        {"Backspace deletes the selection", {{VK_BACKSPACE, 0}}, ""},
        {"Right past the end and Delete there", {{VK_END, 0}, {VK_RIGHT, 0}, {VK_DELETE, 0}}, "start"},
        {"Home, Backspace at the start", {{VK_HOME, 0}, {VK_BACKSPACE, 0}, {0, '>'}}, ">start"},
        {"Shift+Home selects back to the start", {{VK_END, 0}, {VK_LEFT, 0}, {VK_HOME, 0}, {0, '#'}}, "#t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND dlg = load();
        for (auto [vkey, ch] : c.keys) {
            // The pairs have no place for a modifier, so Shift is recognized by the case's name.
            // If that case were renamed, Home would only move the cursor and "#start" would come
            // out instead of "#t".
            const bool shift_home = std::string(c.name).rfind("Shift", 0) == 0 && vkey == VK_HOME;
            key(dlg, vkey, ch, shift_home ? KC_SHIFT : 0);
        }
        key(dlg, VK_NEWLINE);
        EXPECT_EQ(run(dlg), kOk);
        // The text is read in the dialog procedure's place: at the command.
        EXPECT_EQ(g_last_entry, c.expected);
    }
}

TEST_F(Dialogs, TheUserTypesAtMost32CharactersButTheProgramMaySetMore) {
    HWND dlg = load();
    type(dlg, std::string(40, 'a'));
    key(dlg, VK_NEWLINE);
    EXPECT_EQ(run(dlg), kOk);
    EXPECT_EQ(g_last_entry, std::string(32, 'a'));

    dlg = load();
    const std::string long_text(255, 'p');
    ASSERT_TRUE(WinSetDlgItemText(dlg, kEntry, long_text.c_str()));
    // End drops the selection made on focus; without it the "q" would replace the whole text
    // instead of being refused.
    key(dlg, VK_END);
    type(dlg, "q");
    key(dlg, VK_NEWLINE);
    EXPECT_EQ(run(dlg), kOk);
    EXPECT_EQ(g_last_entry, long_text);  // full: the key is refused, nothing is cut

    dlg = load();
    // The first letter replaces the selected "start", "b" and "c" fill the field to its limit of
    // 3, and the rest is refused.
    WinSendDlgItemMsg(dlg, kEntry, EM_SETTEXTLIMIT, MPFROMSHORT(3), nullptr);
    type(dlg, "abcdef");
    key(dlg, VK_NEWLINE);
    EXPECT_EQ(run(dlg), kOk);
    EXPECT_EQ(g_last_entry, "abc");
}

TEST_F(Dialogs, WhileTheDialogRunsTheOwnerTakesNoInputButGetsPostedMessages) {
    HWND dlg = load();
    pm::headless::push_close(owner);
    pm::headless::push_key(owner, 0, 'z', 0);
    WinPostMsg(owner, WM_USER + 5, nullptr, nullptr);
    key(dlg, VK_ESC);
    EXPECT_EQ(run(dlg), kCancel);
    EXPECT_FALSE(quit_seen);
    // The modal loop has to give the owner back as it was: enabled and active.
    EXPECT_TRUE(WinIsWindowEnabled(owner));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), owner);
    pump();
    EXPECT_FALSE(quit_seen);  // the owner's close was not kept for later
}

TEST_F(Dialogs, TheEndOfTheSessionEndsTheDialogAndReachesTheCallersLoop) {
    HWND dlg = load();
    WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    // WM_QUIT ends the modal loop but must not be used up by it, or the pump() below would never
    // see the end of the session. The watchdog in run() relies on the same path.
    EXPECT_EQ(run(dlg), DID_ERROR);
    pump();
    EXPECT_TRUE(quit_seen);
}

TEST_F(Dialogs, AnUnknownDialogCannotBeRun) {
    // No template is registered under 999, so there is no dialog to run; the owner is a plain
    // frame, so there is none to dismiss either.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, owner, RecordingDlgProc, NULLHANDLE, 999, nullptr), DID_ERROR);
    EXPECT_EQ(WinDismissDlg(owner, 1), FALSE);
}

}  // namespace
