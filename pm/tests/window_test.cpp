// The window tree, messages and the queue on the headless backend.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "headless_fixture.h"

namespace {

// Exercises the window calls on the headless backend and judges them by return values, error codes
// and the messages that reach a window procedure. SetUp registers RecordingProc under the class
// "Rec", and windows of that class append each message they receive to the shared g_seen. SetUp
// empties that list, and many tests empty it again just before the step they want to observe. Sent
// messages arrive during the call, posted ones only when the test runs a message loop or pump().
// The list has no lock, so window procedures must run on the test's own thread; the helper threads
// only collect answers or post.
struct Seen {
    HWND hwnd;
    USHORT msg;
    ULONG mp1;
    ULONG mp2;
};
std::vector<Seen> g_seen;

// Records before acting, so messages answered here and those passed on to the default procedure
// are logged alike. WM_USER + 7 returns mp1 + 1, so sending 41 yields 42, which shows that the
// result really came from this procedure.
MRESULT RecordingProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    g_seen.push_back({hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
    if (msg == WM_USER + 7) return MRFROMLONG(LONGFROMMP(mp1) + 1);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class Windows : public HeadlessPm {
protected:
    void SetUp() override {
        // Has to come first, because registering the class needs the hab that the base fixture
        // provides.
        HeadlessPm::SetUp();
        g_seen.clear();
        ASSERT_TRUE(WinRegisterClass(hab, "Rec", RecordingProc, 0, 8));
    }
    // Tests depend on these values: the text "top", the ID 1, and HWND_TOP, which puts each new
    // window in front of the earlier ones.
    HWND top(ULONG style = WS_VISIBLE) {
        return WinCreateWindow(HWND_DESKTOP, "Rec", "top", style, 10, 20, 300, 200, NULLHANDLE, HWND_TOP, 1, nullptr,
                               nullptr);
    }
    static std::vector<USHORT> messages_of(HWND h) {
        std::vector<USHORT> out;
        for (const Seen& s : g_seen)
            if (s.hwnd == h) out.push_back(s.msg);
        return out;
    }
};

TEST_F(Windows, CreateSendsCreateThenSizeAndSendReturnsProcResult) {
    HWND h = top();
    ASSERT_NE(h, NULLHANDLE);
    auto msgs = messages_of(h);
    // Stops the test before the indexing below could run past the end. More messages may follow,
    // but the first two are fixed.
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], WM_CREATE);
    EXPECT_EQ(msgs[1], WM_SIZE);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(h, WM_USER + 7, MPFROMLONG(41), nullptr)), 42u);
}

TEST_F(Windows, MessagesToNullOrDestroyedWindowsFailWithoutCrashing) {
    HWND h = top();
    ASSERT_TRUE(WinDestroyWindow(h));
    EXPECT_FALSE(WinIsWindow(hab, h));
    // Three kinds of bad handle: null, one that was valid until its window was destroyed, and one
    // made up here.
    for (HWND bad : {HWND{NULLHANDLE}, h, HWND{0x12345678}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(WinSendMsg(bad, WM_USER, nullptr, nullptr), nullptr);
        // A null result could also be a procedure's answer of zero, so the error code is what
        // identifies a refused send.
        EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_HWND);
        EXPECT_FALSE(WinSetWindowText(bad, "x"));
        EXPECT_FALSE(WinSetWindowPos(bad, HWND_TOP, 0, 0, 1, 1, SWP_SIZE));
        EXPECT_EQ(WinWindowFromID(bad, 1), NULLHANDLE);
        EXPECT_EQ(WinQueryWindowPtr(bad, 0), nullptr);
        EXPECT_FALSE(WinDestroyWindow(bad));
        EXPECT_EQ(WinGetPS(bad), NULLHANDLE);
    }
    // Posting to a window that is gone fails; posting to no window reaches the queue.
    EXPECT_FALSE(WinPostMsg(h, WM_USER, nullptr, nullptr));
    EXPECT_TRUE(WinPostMsg(NULLHANDLE, WM_USER + 1, nullptr, nullptr));
    QMSG q;
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, WM_USER + 1);
    EXPECT_EQ(WinDispatchMsg(hab, &q), nullptr);
}

TEST_F(Windows, MessagePostedBeforeDestroyIsDroppedAtDispatch) {
    HWND h = top();
    ASSERT_TRUE(WinPostMsg(h, WM_USER + 3, nullptr, nullptr));
    WinDestroyWindow(h);
    // Cleared after the destruction, so that its own messages do not count. Whatever appears now
    // would be the stale post reaching the procedure.
    g_seen.clear();
    pump();
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(Windows, AbsurdSizesAndArgumentsFailThePmWay) {
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "Rec", "", 0, 0, 0, -5, 10, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr),
              NULLHANDLE);
    EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_PARAMETER);
    EXPECT_EQ(
        WinCreateWindow(HWND_DESKTOP, "NoSuchClass", "", 0, 0, 0, 5, 5, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr),
        NULLHANDLE);
    EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_CLASS);
    HWND h = top();
    EXPECT_FALSE(WinSetWindowPos(h, HWND_TOP, 0, 0, -1, 10, SWP_SIZE));
    char buf[4];
    EXPECT_EQ(WinQueryWindowText(h, -3, buf), 0);
    // The size includes the terminating zero: 3 leaves room for "to", and the returned 2 does not
    // count the zero.
    EXPECT_EQ(WinQueryWindowText(h, 3, buf), 2);
    EXPECT_STREQ(buf, "to");
    EXPECT_FALSE(WinRegisterClass(hab, "Big", RecordingProc, 0, 0xFFFF));
    EXPECT_EQ(WinCreateMsgQueue(hab, 10), NULLHANDLE);  // one queue per thread
    // Read without the double negative: a box with this style must return MBID_ERROR.
    EXPECT_FALSE(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "t", "c", 0, 0x000E) != MBID_ERROR);
}

TEST_F(Windows, WindowWordsUserWordAndFocusSave) {
    HWND h = top();
    int marker = 0;
    EXPECT_TRUE(WinSetWindowPtr(h, 0, &marker));
    EXPECT_TRUE(WinSetWindowULong(h, 4, 0xDEADBEEF));
    // Offset 4 was the last that holds a whole ULONG, in bytes 4 to 7; offset 8 starts just past
    // the end.
    EXPECT_FALSE(WinSetWindowULong(h, 8, 1));  // beyond the class's 8 bytes
    // Read after the write at offset 4, so it shows that the pointer at offset 0 and the ULONG
    // behind it do not overwrite each other, even where a host pointer takes eight bytes.
    EXPECT_EQ(WinQueryWindowPtr(h, 0), &marker);
    EXPECT_EQ(WinQueryWindowULong(h, 4), 0xDEADBEEFu);
    EXPECT_TRUE(WinSetWindowULong(h, QWL_USER, 77));
    EXPECT_EQ(WinQueryWindowULong(h, QWL_USER), 77u);
    EXPECT_TRUE(WinSetWindowULong(h, QWL_HWNDFOCUSSAVE, 5));
    EXPECT_EQ(WinQueryWindowULong(h, QWL_HWNDFOCUSSAVE), 5u);
    EXPECT_EQ(WinQueryWindowUShort(h, QWS_ID), 1);
}

TEST_F(Windows, ClassInfoAndRelations) {
    CLASSINFO ci;
    ASSERT_TRUE(WinQueryClassInfo(hab, "Rec", &ci));
    EXPECT_EQ(ci.pfnWindowProc, &RecordingProc);
    EXPECT_EQ(ci.cbWindowData, 8);
    EXPECT_FALSE(WinQueryClassInfo(hab, "Other", &ci));

    HWND a = top();
    HWND b = top();
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), b);
    HWND c1 = WinCreateWindow(a, "Rec", "c1", WS_VISIBLE, 0, 0, 10, 10, a, HWND_TOP, 5, nullptr, nullptr);
    // The parent is a but the owner is b, so a mix-up of the two relations would show below.
    // HWND_BOTTOM puts this window behind c1, although it was created later.
    HWND c2 = WinCreateWindow(a, "Rec", "c2", WS_VISIBLE, 0, 0, 10, 10, b, HWND_BOTTOM, 6, nullptr, nullptr);
    EXPECT_EQ(WinQueryWindow(c1, QW_PARENT), a);
    EXPECT_EQ(WinQueryWindow(c2, QW_OWNER), b);
    EXPECT_EQ(WinQueryWindow(a, QW_TOP), c1);
    EXPECT_EQ(WinQueryWindow(a, QW_BOTTOM), c2);
    EXPECT_EQ(WinQueryWindow(c1, QW_NEXT), c2);
    EXPECT_EQ(WinWindowFromID(a, 6), c2);
    // Destroying the parent destroys its children, the parent hearing first.
    g_seen.clear();
    WinDestroyWindow(a);
    ASSERT_GE(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].hwnd, a);
    EXPECT_EQ(g_seen[0].msg, WM_DESTROY);
    EXPECT_FALSE(WinIsWindow(hab, c1));
    EXPECT_FALSE(WinIsWindow(hab, c2));
    // b owned c2 but was not its parent, so it outlives the destruction of a and is now the front
    // window.
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), b);
}

TEST_F(Windows, PositionsAndMultiplePositions) {
    HWND p = top();
    HWND c1 = WinCreateWindow(p, "Rec", "", WS_VISIBLE, 0, 0, 0, 0, p, HWND_TOP, 5, nullptr, nullptr);
    HWND c2 = WinCreateWindow(p, "Rec", "", WS_VISIBLE, 0, 0, 0, 0, p, HWND_TOP, 6, nullptr, nullptr);
    // An SWP lists height before width and y before x: 30, 40, 5, 6 means cy 30, cx 40, y 5, x 6.
    // The second entry makes c2 20 wide and 10 high.
    SWP swp[2] = {{SWP_SIZE | SWP_MOVE, 30, 40, 5, 6, HWND_TOP, c1}, {SWP_SIZE | SWP_MOVE, 10, 20, 0, 0, HWND_TOP, c2}};
    g_seen.clear();
    ASSERT_TRUE(WinSetMultWindowPos(hab, swp, 2));
    SWP q;
    ASSERT_TRUE(WinQueryWindowPos(c1, &q));
    EXPECT_EQ(q.x, 6);
    EXPECT_EQ(q.y, 5);
    EXPECT_EQ(q.cx, 40);
    EXPECT_EQ(q.cy, 30);
    EXPECT_EQ(q.hwnd, c1);
    // The queried record puts a moved window back where it was.
    ASSERT_TRUE(WinSetWindowPos(c1, HWND_TOP, 50, 50, 1, 1, SWP_MOVE | SWP_SIZE));
    // The flags come from the query too. If q.fs lacked the move and size bits, this call would
    // change nothing and the checks would find x at 50 and cy at 1.
    ASSERT_TRUE(WinSetWindowPos(c1, HWND_TOP, q.x, q.y, q.cx, q.cy, q.fs));
    SWP back;
    ASSERT_TRUE(WinQueryWindowPos(c1, &back));
    EXPECT_EQ(back.x, 6);
    EXPECT_EQ(back.cy, 30);
    // WM_SIZE carries the old size in mp1 and the new one in mp2, width in the low word. c2 was
    // created with no size, so 0 and MAKEULONG(20, 10) are expected.
    bool sized = false;
    for (const Seen& s : g_seen)
        if (s.hwnd == c2 && s.msg == WM_SIZE) sized = s.mp2 == MAKEULONG(20, 10) && s.mp1 == 0;
    EXPECT_TRUE(sized);
    RECTL r;
    ASSERT_TRUE(WinQueryWindowRect(c2, &r));
    EXPECT_EQ(r.xRight, 20);
    EXPECT_EQ(r.yTop, 10);
}

TEST_F(Windows, FocusMovesWithSetFocusMessages) {
    HWND h = top();
    HWND c = WinCreateWindow(h, "Rec", "", WS_VISIBLE, 0, 0, 5, 5, h, HWND_TOP, 3, nullptr, nullptr);
    g_seen.clear();
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, c));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), c);
    // mp2 is TRUE for the window gaining the focus. The last WM_SETFOCUS that c received decides.
    bool got = false;
    for (const Seen& s : g_seen)
        if (s.hwnd == c && s.msg == WM_SETFOCUS) got = s.mp2 == TRUE;
    EXPECT_TRUE(got);
    WinDestroyWindow(c);
    // The focus must not keep pointing at the destroyed window, nor does it pass to the parent.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
}

TEST_F(Windows, TextIsKeptAndShownAsTitleOfATopLevelWindow) {
    HWND h = top();
    ASSERT_TRUE(WinSetWindowText(h, "Dezaz Iruve #1"));
    char buf[64];
    EXPECT_EQ(WinQueryWindowText(h, sizeof buf, buf), 14);
    EXPECT_STREQ(buf, "Dezaz Iruve #1");
    EXPECT_EQ(WinQueryWindowTextLength(h), 14);
    EXPECT_EQ(pm::headless::surface_title(h), "Dezaz Iruve #1");
}

TEST_F(Windows, SystemValues) {
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER), 1);
    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_CYMENU), 0);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, 999), 0);
    // Zero could be a genuine system value, so the error code has to tell an unknown index apart.
    EXPECT_EQ(WinGetLastError(hab), PMERR_INVALID_PARAMETER);
}

TEST_F(Windows, PostFromAnotherThreadWakesGetMsgInOrder) {
    HWND h = top();
    pump();
    g_seen.clear();
    constexpr int kCount = 2000;
    std::thread poster([h] {
        for (int i = 0; i < kCount; ++i) WinPostMsg(h, WM_USER + 2, MPFROMLONG(static_cast<ULONG>(i)), nullptr);
        // Posted last, as the end mark: when it arrives, every numbered message before it must
        // have arrived too.
        WinPostMsg(h, WM_USER + 9, nullptr, nullptr);
    });
    QMSG q;
    int received = 0;
    bool ordered = true;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
        if (q.msg == WM_USER + 2) {
            // The payload must equal the count so far: the first message carries 0, the second 1.
            // One lost or swapped message clears the flag for good, with a single failure at the
            // end instead of thousands.
            ordered = ordered && LONGFROMMP(q.mp1) == static_cast<ULONG>(received);
            ++received;
        }
        if (q.msg == WM_USER + 9) break;
        WinDispatchMsg(hab, &q);
    }
    poster.join();
    EXPECT_EQ(received, kCount);
    EXPECT_TRUE(ordered);
}

// Another thread may post; the calls that need the window thread refuse it
// with PMERR_WRONG_THREAD before they touch a window (the core functions
// below them assert that they run on the window thread).
TEST_F(Windows, OtherThreadsMayPostWhileTheWindowCallsRefuseThem) {
    HWND h = top();
    pump();
    g_seen.clear();
    struct Answer {
        const char* call;
        bool refused;
        ERRORID error;
    };
    // Filled by the other thread and read only after join(), so it needs no lock.
    std::vector<Answer> answers;
    std::thread other([&] {
        QMSG q{};
        // The call under test runs while the arguments are evaluated, so the error is fetched
        // right after it, before another call can replace it.
        auto note = [&](const char* call, bool refused) { answers.push_back({call, refused, WinGetLastError(hab)}); };
        note("WinSendMsg", WinSendMsg(h, WM_USER + 7, MPFROMLONG(1), nullptr) == nullptr);
        // Must refuse at once: if it waited for a message here, the join below would never return.
        note("WinGetMsg", !WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
        note("WinPeekMsg", !WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
        note("WinBeginPaint", WinBeginPaint(h, NULLHANDLE, nullptr) == NULLHANDLE);
        note("WinMessageBox", WinMessageBox(HWND_DESKTOP, h, "text", "caption", 0, MB_OK) == MBID_ERROR);
        note("WinCreateMsgQueue", WinCreateMsgQueue(hab, 0) == NULLHANDLE);
        WinPostMsg(h, WM_USER + 2, MPFROMLONG(5), nullptr);
    });
    other.join();
    ASSERT_EQ(answers.size(), 6u);
    for (const Answer& a : answers) {
        EXPECT_TRUE(a.refused) << a.call;
        EXPECT_EQ(a.error, PMERR_WRONG_THREAD) << a.call;
    }
    // The post is delivered here, on the window's own thread. A send that had slipped through
    // would already be in g_seen.
    pump();
    const std::vector<USHORT> got = messages_of(h);
    EXPECT_EQ(std::count(got.begin(), got.end(), USHORT{WM_USER + 7}), 0) << "a send from another thread arrived";
    EXPECT_EQ(std::count(got.begin(), got.end(), USHORT{WM_USER + 2}), 1) << "the post did not arrive";
}

TEST_F(Windows, PostingWhileTheSessionEndsFailsWithoutCrashing) {
    HWND h = top();
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread poster([&] {
        while (!stop) {
            if (!WinPostMsg(h, WM_USER + 2, nullptr, nullptr)) refused.fetch_add(1);
        }
    });
    // Gives the poster time to post into the live queue before it is taken down under it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WinDestroyMsgQueue(hmq);
    hmq = NULLHANDLE;
    // EXPECT rather than ASSERT, since leaving the test here would destroy a thread that is still
    // joinable and end the process.
    EXPECT_TRUE(WinTerminate(hab));
    hab = NULLHANDLE;
    while (refused.load() < 100) std::this_thread::yield();
    // Set only after a hundred refusals, which proves that the poster kept calling after the
    // session was gone.
    stop = true;
    poster.join();
}

TEST_F(Windows, FilteredPeekLeavesOtherMessagesInOrder) {
    HWND a = top();
    HWND b = top();
    pump();
    WinPostMsg(a, WM_USER + 1, nullptr, nullptr);
    WinPostMsg(b, WM_USER + 2, nullptr, nullptr);
    WinPostMsg(a, WM_USER + 3, nullptr, nullptr);
    QMSG q;
    // The filter on b has to pass over the older message for a without removing it.
    ASSERT_TRUE(WinPeekMsg(hab, &q, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, WM_USER + 2);
    // The range admits just WM_USER + 3, and PM_NOREMOVE leaves it queued, so it has to turn up
    // again in the list below.
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(q.hwnd, a);
    std::vector<USHORT> rest;
    while (WinPeekMsg(hab, &q, NULLHANDLE, WM_USER, WM_USER + 9, PM_REMOVE)) rest.push_back(q.msg);
    EXPECT_EQ(rest, (std::vector<USHORT>{WM_USER + 1, WM_USER + 3}));
}

TEST_F(Windows, DefaultCloseQuitsTheLoop) {
    HWND h = top();
    WinPostMsg(h, WM_CLOSE, nullptr, nullptr);
    QMSG q;
    // Bounds the loop: if WM_QUIT never came, it would stop after a hundred messages and the check
    // on q.msg would fail.
    int guard = 0;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0) && ++guard < 100) WinDispatchMsg(hab, &q);
    EXPECT_EQ(q.msg, WM_QUIT);
}

TEST_F(Windows, DisplayLostEndsTheLoop) {
    top();
    pm::headless::push_display_lost();
    QMSG q;
    int guard = 0;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0) && ++guard < 100) WinDispatchMsg(hab, &q);
    EXPECT_EQ(q.msg, WM_QUIT);
    // Without a display the loop keeps ending once the pending work is done.
    guard = 0;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0) && ++guard < 100) WinDispatchMsg(hab, &q);
    // A count below 100 means that WinGetMsg itself ended the second loop, not the guard.
    EXPECT_LT(guard, 100);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "t", "c", 0, MB_OK), MBID_ERROR);
}

}  // namespace
