// Reading the history back on the headless backend: the view stays while the
// user reads back and lines arrive, the status line counts them, End follows
// again; lines are selected, copied and found. Each test runs in a child
// process, since the reader thread lives until the process ends.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "isolated.h"
#include "pm/headless.h"
#include "pm/pm.h"
#include "scryvel/find_dialog.h"
#include "scryvel/history.h"
#include "scryvel/main_window.h"
#include "scryvel/reader.h"
#include "scryvel/snoop_instance.h"

namespace {

using namespace std::chrono_literals;

// The status text while no server is connected. The constructor waits for it as the sign that the
// window is ready, and the tests compare the status line with it.
constexpr const char* kGreeting = "Waiting for a snoop server to connect";

// A wait of zero only asks whether the semaphore is clear. It must not block, because the thread
// that asks is the one that has to dispatch the message whose handling clears it.
bool post_clear() { return DosSemWait(&sn.semPost, 0) == NO_ERROR; }

// The viewer's window without a server, with no viewer slot and the given
// history size.
class Window {
public:
    // On failure the constructor returns early with win still null, so each test checks win before
    // it does anything else.
    explicit Window(USHORT history) {
        // A writable array, since mkdtemp puts the real name in place of the X's. Each test thus
        // gets a runtime directory of its own.
        char dir[] = "/tmp/historyview-XXXXXX";
        ::mkdtemp(dir);
        ::setenv("XDG_RUNTIME_DIR", dir, 1);
        // Built only after mkdtemp has filled in the name. The mode given to mkdir is cut down by
        // the umask, so chmod sets the wide one afterwards.
        const std::string objects = std::string(dir) + "/os2";
        ::mkdir(objects.c_str(), 0700);
        ::chmod(objects.c_str(), 0777);
        pm::headless::use();
        const char* argv[] = {"scryvel", "\\PIPE\\NOSERVER", nullptr};
        InitSnoop(2, const_cast<char**>(argv));
        RegisterSnoopResources();
        win = InitApp("Dezaz Iruve", &kMainWindow);
        if (win == nullptr) return;
        WinShowWindow(win->hwndFrame, TRUE);
        // Set before any line is handed over, so the bound holds from the first line on.
        sn.usHistory = history;
        pump_until([&] { return status() == kGreeting; });
    }
    // Dispatches one message at a time and asks done() again after each, so it stops as soon as
    // the condition holds. After 20 seconds it gives up with false, well within the 60 seconds
    // each test allows its child.
    bool pump_until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        QMSG q;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            if (WinPeekMsg(win->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(win->app->hab, &q);
            else DosSleep(1);
        }
        return true;
    }
    // Runs the loop until scripted input and posted messages are used up.
    void settle() {
        QMSG q;
        // One empty look at the queue is not enough, as handling a message may post others and the
        // reader thread may add its own. The loop ends after 20 empty looks in a row, about a
        // millisecond apart, and any message starts the count again.
        for (int idle = 0; idle < 20;) {
            if (WinPeekMsg(win->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
                WinDispatchMsg(win->app->hab, &q);
                idle = 0;
            } else {
                ++idle;
                DosSleep(1);
            }
        }
    }
    bool hand_line(const std::string& text) {
        // The semaphore must be taken before the message is posted; otherwise the wait below could
        // find it still clear from the line before and return too early. The message carries only
        // a pointer to the text, so the caller's string has to live until the semaphore is
        // cleared.
        DosSemRequest(&sn.semPost, SEM_INDEFINITE_WAIT);
        WinPostMsg(win->hwndFrame, UM_LINE, MPFROMP(text.c_str()), nullptr);
        return pump_until(post_clear);
    }
    bool hand_lines(int from, int to) {
        for (int i = from; i < to; ++i)
            if (!hand_line("line " + std::to_string(i))) return false;
        return true;
    }
    std::string status() {
        char buf[700] = "";
        WinQueryWindowText(sn.hwndStatus, sizeof buf, buf);
        return buf;
    }
    int query(USHORT msg, SHORT index = 0) {
        // The low half of the result is unsigned; the cast to SHORT makes a negative answer such
        // as LIT_NONE compare equal again.
        return static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(sn.hwndList, msg, MPFROMSHORT(static_cast<USHORT>(index)), nullptr)));
    }
    int top() { return query(LM_QUERYTOPINDEX); }
    int count() { return query(LM_QUERYITEMCOUNT); }
    std::string item(int i) {
        char buf[600] = "";
        WinSendMsg(sn.hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof buf), MPFROMP(buf));
        return buf;
    }
    std::vector<int> selected() {
        std::vector<int> out;
        for (SHORT i = LIT_FIRST; (i = static_cast<SHORT>(query(LM_QUERYSELECTION, i))) != LIT_NONE;) out.push_back(i);
        return out;
    }
    void select(int i) {
        // Adds to the selection: lines selected earlier stay selected, which the copy test relies
        // on.
        WinSendMsg(sn.hwndList, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(i)), MPFROMSHORT(TRUE));
    }
    void unselect_all() {
        // LIT_NONE in place of an index, together with FALSE, clears the whole selection.
        WinSendMsg(sn.hwndList, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), MPFROMSHORT(FALSE));
    }
    void key(USHORT vkey, char ch = 0, USHORT mods = 0) {
        // Only queues the key. Nothing happens until settle() or pump_until() dispatches it.
        pm::headless::push_key(win->hwndFrame, vkey, ch, mods);
        pm::headless::push_key_release(win->hwndFrame, vkey, ch, mods);
    }

    APPWIN* win = nullptr;
};

TEST(HistoryView, ScrolledBackTheViewStaysAndTheStatusCountsUntilEndFollowsAgain) {
    Isolated::run(
        [](Isolated& t) {
            // A bound of 1000 is never reached by the 301 lines handed over, so no line drops out
            // and a line's index equals its number.
            Window w(1000);
            if (!t.check(w.win != nullptr, "no window")) return;
            w.hand_lines(0, 200);
            // The number of rows depends on window and font, so the expected positions are worked
            // out from it. With 20 rows, following 200 lines puts the top at 180, and one notch
            // back puts it at 177.
            const int rows = w.query(LM_QUERYVIEWCOUNT);
            t.check(rows > 5 && w.top() == 200 - rows, "following: top " + std::to_string(w.top()));
            // The user scrolls back (the wheel, three lines a notch).
            pm::headless::push_mouse(w.win->hwndFrame, 50, w.win->cyClient / 2, 4, true);
            w.settle();
            const int top = w.top();
            // Both index and text of the top line are kept, so that the check below notices a view
            // that moves as well as lines that shift under it.
            const std::string shown = w.item(top);
            t.check(top == 200 - rows - 3, "scrolled back to " + std::to_string(top));
            w.hand_lines(200, 300);
            t.check(w.top() == top && w.item(w.top()) == shown, "the top line stays: " + w.item(w.top()));
            t.check(w.status() == std::string(kGreeting) + "   [100 new lines below; End follows]",
                    "status: " + w.status());
            // A new status text from the reader keeps the count behind it.
            DosSemRequest(&sn.semPost, SEM_INDEFINITE_WAIT);
            // Handed over like a line, with the semaphore taken first, but the text replaces the
            // status instead of joining the history.
            WinPostMsg(w.win->hwndFrame, UM_STATUS, MPFROMP("Greeting"), nullptr);
            w.pump_until(post_clear);
            t.check(w.status() == "Greeting   [100 new lines below; End follows]", "status: " + w.status());
            // End shows the newest line and follows again.
            w.key(VK_END);
            w.settle();
            t.check(w.top() == 300 - rows, "End: top " + std::to_string(w.top()));
            t.check(w.status() == "Greeting", "status after End: " + w.status());
            w.hand_line("newest");
            // One line more moves the top by one, which shows that End has resumed following and
            // not just scrolled once.
            t.check(w.top() == 301 - rows, "following again: top " + std::to_string(w.top()));
        },
        60s);
}

TEST(HistoryView, ABoundedHistoryKeepsTheLineAtTheTopWhileItIsHeld) {
    Isolated::run(
        [](Isolated& t) {
            Window w(100);
            if (!t.check(w.win != nullptr, "no window")) return;
            w.hand_lines(0, 100);
            WinSendMsg(sn.hwndList, LM_SETTOPINDEX, MPFROMSHORT(50), nullptr);
            w.hand_lines(100, 130);
            t.check(w.count() == 100, "bound kept: " + std::to_string(w.count()));
            t.check(w.item(w.top()) == "line 50", "top line: " + w.item(w.top()));
            t.check(w.status().find("[30 new lines below") != std::string::npos, "status: " + w.status());
            // Scrolling down to the newest line follows again.
            WinSendMsg(sn.hwndList, LM_SETTOPINDEX, MPFROMSHORT(99), nullptr);
            t.check(w.status() == kGreeting, "status at the bottom: " + w.status());
        },
        60s);
}

TEST(HistoryView, SelectedLinesAreCopiedAsUtf8AndNothingIsCopiedWithoutASelection) {
    Isolated::run(
        [](Isolated& t) {
            Window w(100);
            if (!t.check(w.win != nullptr, "no window")) return;
            // Ctrl+C with nothing selected (not even a line in the list).
            w.key(0, 'c', KC_CTRL);
            w.settle();
            t.check(pm::headless::copied_texts().empty(), "copied from an empty history");
            // The second line is valid UTF-8 and must be copied byte for byte. The third is not,
            // so it is read as code page 850, where 0x84 is an a-umlaut, and is copied as the two
            // bytes C3 A4.
            for (const char* line : {"first", "\xC3\xA4 \xE2\x82\xAC\tUTF-8", "\x84 code page 850", "!marked", "last"})
                w.hand_line(line);
            w.select(1);
            w.select(2);
            w.select(3);
            w.key(0, 'c', KC_CTRL);
            w.settle();
            // A reference to the backend's own list, so the size checks further down see later
            // copies without asking again.
            const auto& copied = pm::headless::copied_texts();
            if (t.check(copied.size() == 1, "copies: " + std::to_string(copied.size())))
                t.check(copied[0] == "\xC3\xA4 \xE2\x82\xAC\tUTF-8\n\xC3\xA4 code page 850\n!marked",
                        "copied: " + copied[0]);
            // The Edit menu's Copy does the same; nothing selected, nothing copied.
            w.unselect_all();
            WinPostMsg(w.win->hwndFrame, WM_COMMAND, MPFROMSHORT(IDM_COPY), MPFROM2SHORT(CMDSRC_MENU, FALSE));
            w.settle();
            // Still one copy: the command without a selection must not add an empty text either.
            t.check(copied.size() == 1, "copied without a selection");
            w.select(4);
            WinPostMsg(w.win->hwndFrame, WM_COMMAND, MPFROMSHORT(IDM_COPY), MPFROM2SHORT(CMDSRC_MENU, FALSE));
            w.settle();
            t.check(copied.size() == 2 && copied.back() == "last", "menu copy");
        },
        60s);
}

TEST(HistoryView, ASelectionAcrossTheWrapAroundShrinksWithTheLinesThatGo) {
    Isolated::run(
        [](Isolated& t) {
            Window w(10);
            if (!t.check(w.win != nullptr, "no window")) return;
            w.hand_lines(0, 10);
            // From the oldest line to the newest, by click and shift-click.
            w.select(0);
            w.key(VK_END, 0, KC_SHIFT);
            w.settle();
            t.check(w.selected().size() == 10, "selected " + std::to_string(w.selected().size()));
            for (int i = 10; i < 15; ++i) {
                w.hand_lines(i, i + 1);
                WinPostMsg(w.win->hwndFrame, WM_COMMAND, MPFROMSHORT(IDM_COPY), MPFROM2SHORT(CMDSRC_MENU, FALSE));
                w.settle();
            }
            t.check(w.count() == 10, "bound");
            t.check(w.selected() == std::vector<int>({0, 1, 2, 3, 4}), "the selected lines still held");
            const auto& copied = pm::headless::copied_texts();
            t.check(!copied.empty() && copied.back() == "line 5\nline 6\nline 7\nline 8\nline 9",
                    "copied: " + (copied.empty() ? std::string("nothing") : copied.back()));
        },
        60s);
}

TEST(HistoryView, FindSelectsTheNextLineBackFromTheNewestThatHoldsTheText) {
    Isolated::run(
        [](Isolated& t) {
            Window w(100);
            if (!t.check(w.win != nullptr, "no window")) return;
            // Three of the four lines hold "alpha" when case is ignored: indexes 0, 1 and 3.
            for (const char* line : {"alpha", "beta ALPHA", "gamma", "alphabet"}) w.hand_line(line);
            // The search goes towards older lines and starts beyond the line given: from 3 it
            // passes "gamma" and finds 1, then 0, and from 0 it goes round to 3. LIT_END starts at
            // the newest line.
            struct Step {
                const char* text;
                SHORT from;
                SHORT found;
            } steps[] = {
                {"alpha", LIT_END, 3},   {"alpha", 3, 1},
                {"alpha", 1, 0},         {"alpha", 0, 3},  // round again
                {"GAM", LIT_END, 2},     {"zzz", LIT_END, LIT_NONE},
                {"", LIT_END, LIT_NONE},
            };
            for (const Step& s : steps) {
                // Remembered because a search that finds nothing, or an empty text, must leave the
                // selection as it was.
                const SHORT before = static_cast<SHORT>(w.query(LM_QUERYSELECTION, LIT_FIRST));
                const SHORT found = FindHistoryLine(&sn, s.text, s.from);
                const std::string what = std::string("\"") + s.text + "\" from " + std::to_string(s.from);
                t.check(found == s.found, what + ": " + std::to_string(found));
                const SHORT now = static_cast<SHORT>(w.query(LM_QUERYSELECTION, LIT_FIRST));
                t.check(now == (s.found == LIT_NONE ? before : s.found), what + ": selected " + std::to_string(now));
            }
            // Through the dialog: Ctrl+F, a text, Find next twice, then a text
            // no line holds (a box says so, the dialog stays), an empty text
            // (nothing happens), Cancel.
            w.unselect_all();
            // The answer is queued before the keys, so that it is ready when the search for "zzz"
            // brings up the message box.
            pm::headless::answer_next_box(MBID_OK);
            w.key(0, 'f', KC_CTRL);
            for (char c : std::string("alpha")) w.key(0, c);
            // The first Enter finds "alphabet" at index 3, the second "beta ALPHA" at index 1. The
            // searches after that find nothing, so index 1 stays selected to the end.
            w.key(VK_ENTER);
            w.key(VK_ENTER);
            // Puts the cursor behind the text, so that the five Backspaces delete all of "alpha".
            w.key(VK_END);
            for (int i = 0; i < 5; ++i) w.key(VK_BACKSPACE);
            for (char c : std::string("zzz")) w.key(0, c);
            w.key(VK_ENTER);
            for (int i = 0; i < 3; ++i) w.key(VK_BACKSPACE);
            w.key(VK_ENTER);
            w.key(VK_ESC);
            w.settle();
            t.check(w.selected() == std::vector<int>({1}), "selected after two Find next");
            const auto& boxes = pm::headless::boxes();
            t.check(boxes.size() == 1 && boxes[0].text == "No line of the history holds that text.",
                    "boxes: " + std::to_string(boxes.size()));
            // A modal dialog disables its owner while it runs, so an enabled frame shows that
            // Escape has ended it.
            t.check(WinIsWindowEnabled(w.win->hwndFrame), "the dialog ended");
            // The oldest line dropping out: Find next goes on from the line
            // found before ("beta ALPHA", now the oldest), round to "alphabet".
            for (int i = 0; i < 97; ++i) w.hand_line("filler");
            w.key(0, 'f', KC_CTRL);
            for (char c : std::string("alpha")) w.key(0, c);
            w.key(VK_ENTER);
            w.key(VK_ESC);
            w.settle();
            t.check(w.count() == 100 && w.item(0) == "beta ALPHA" && w.selected() == std::vector<int>({2}),
                    "found from the line found before: " + std::to_string(w.selected().empty() ? -1 : w.selected()[0]));
        },
        60s);
}

// Find compares characters, not bytes: each line as it is drawn (UTF-8 when
// it is UTF-8, else code page 850), the typed text as its entry field holds
// it (code page 850 bytes) and shows it, letters of Latin-1 and code page 850
// without regard to case.
TEST(HistoryView, FindMatchesTextAsItIsShownWhateverTheLinesEncoding) {
    Isolated::run(
        [](Isolated& t) {
            Window w(100);
            if (!t.check(w.win != nullptr, "no window")) return;
            // Some literals are split because a hex escape takes in every hex digit that follows:
            // without the break, the "e" after \x9F would become part of the escape.
            for (const char* line : {
                     "Gr\xC3\xBC\xC3\x9F"
                     "e aus K\xC3\xB6ln",      // 0: UTF-8 "Grüße aus Köln"
                     "M\x84rz in M\x81nchen",  // 1: code page 850 "März in München"
                     "\xC4\x84"
                     "b",  // 2: UTF-8 "Ąb": a byte 0x84, no a-umlaut
                     "\xC5\xB8"
                     "es",           // 3: UTF-8 "Ÿes"
                     "ascii ALPHA",  // 4
                 })
                w.hand_line(line);
            struct Step {
                const char* name;
                const char* typed;  // code page 850
                SHORT found;
            } steps[] = {
                {"a-umlaut in a code page 850 line, not the byte in a UTF-8 one", "\x84", 1},
                {"capital A-umlaut", "\x8E", 1},
                {"o-umlaut in a UTF-8 line", "\x94", 0},
                {"capitals with sharp s in a UTF-8 line",
                 "GR\x9A\xE1"
                 "E",
                 0},
                {"capital U-umlaut in a code page 850 line",
                 "M\x9A"
                 "NCHEN",
                 1},
                {"y-diaeresis finds its capital, which Latin-1 lacks",
                 "\x98"
                 "ES",
                 3},
                {"ASCII", "alpha", 4},
                {"a-umlaut is not a",
                 "M\x84"
                 "rzen",
                 LIT_NONE},
            };
            for (const Step& s : steps) {
                // Cleared each time, so that no step starts with the line selected by the step
                // before.
                w.unselect_all();
                const SHORT found = FindHistoryLine(&sn, s.typed, LIT_END);
                t.check(found == s.found, std::string(s.name) + ": " + std::to_string(found));
            }
            // Typed into the dialog: capital O-umlaut as the key gives it.
            w.unselect_all();
            w.key(0, 'f', KC_CTRL);
            for (char c : std::string("K\x99LN")) w.key(0, c);
            w.key(VK_ENTER);
            w.key(VK_ESC);
            w.settle();
            t.check(w.selected() == std::vector<int>({0}), "found through the dialog");
        },
        60s);
}

TEST(HistoryView, TheHorizontalRangeIsTheWidthOfTheLongestLineHeld) {
    Isolated::run(
        [](Isolated& t) {
            // Only three lines are held, so the fourth one handed over below pushes out the
            // longest.
            Window w(3);
            if (!t.check(w.win != nullptr, "no window")) return;
            HWND hbar = WinWindowFromID(sn.hwndList, 2);
            if (!t.check(hbar != NULLHANDLE, "no horizontal bar")) return;
            // The reply packs the first position in its low half and the last in its high half;
            // the last is how far the list can be scrolled sideways.
            auto range = [&] { return HIUSHORT(LONGFROMMR(WinSendMsg(hbar, SBM_QUERYRANGE, nullptr, nullptr))); };
            const LONG avg = w.win->pfm->lAveCharWidth;
            RECTL r;
            WinQueryWindowRect(sn.hwndList, &r);
            // The part of the list's width in which text shows. The expected range is the longest
            // line's width less this part: with characters 8 wide and 600 visible, 511 characters
            // give 4088 - 600 = 3488.
            const LONG interior = r.xRight - 2 - 16;
            w.hand_line(std::string(511, 'x'));
            t.check(range() == 511 * avg - interior, "range " + std::to_string(range()));
            w.hand_line("short");
            w.hand_line("short");
            // The fourth line drives out the one of 511 characters, so the range must shrink to
            // fit 200. A range that only ever grew would still show the old width here.
            w.hand_line(std::string(200, 'y'));
            t.check(range() == 200 * avg - interior, "after the long line went: " + std::to_string(range()));
        },
        60s);
}

}  // namespace
