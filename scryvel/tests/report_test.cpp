// Error and assertion reporting: texts, captions, owners, styles, answers and
// exit statuses.
#include <unistd.h>

#include <atomic>
#include <string>

#include "framework_fixture.h"

namespace {

using pm::headless::boxes;

// Each test gets an open window and counts its boxes from zero.
class Reporting : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        open();
        // Cleared last, after open(), so that boxes()[0] is the first box the test itself raises.
        pm::headless::clear_boxes();
    }
};

// The 1001 in the expected text is the last error left by the send to a window that does not
// exist.
TEST_F(Reporting, AssertionAnsweredNoWritesTheTextAsksAndReturns) {
    WinSendMsg(0x4242, WM_USER, nullptr, nullptr);  // leaves PMERR_INVALID_HWND as the last error
    // The answer is queued before the call, because AssertFailed puts up its box and reads the
    // answer before it returns.
    pm::headless::answer_next_box(MBID_NO);
    testing::internal::CaptureStdout();
    AssertFailed("pos <= maxrec", "src\\SCROLL", 127);
    const std::string out = testing::internal::GetCapturedStdout();
    // One line serves twice: it goes to standard output as it stands, and it opens the box text,
    // where the question follows its newline.
    const std::string expected = "error 1001 at src\\SCROLL(127) : pos <= maxrec\n";
    EXPECT_EQ(out, expected);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "Assertion Failed");
    EXPECT_EQ(boxes()[0].text, expected + "Do you want to abort the program?");
    EXPECT_EQ(boxes()[0].style, MB_YESNO | MB_ICONHAND);
    EXPECT_EQ(boxes()[0].owner_window, HWND_DESKTOP);
    ASSERT_EQ(pm::headless::beeps().size(), 1u);
    EXPECT_EQ(pm::headless::beeps()[0].hz, 100);
    EXPECT_EQ(pm::headless::beeps()[0].ms, 70);
}

TEST_F(Reporting, LongestAssertionTextFitsTheBox) {
    // The quotes inside the expression must come through unchanged. No call has failed beforehand
    // in this test, so the expected error number is 0.
    const char* text_a =
        "sn->hwndStatus = WinCreateWindow(hwnd, WC_STATIC, \"Initializing\", WS_VISIBLE | SS_TEXT | DT_CENTER | "
        "DT_VCENTER, 0, 0, 0, 0, hwnd, HWND_TOP, DID_STATUS, NULL, NULL)";
    pm::headless::answer_next_box(MBID_NO);
    testing::internal::CaptureStdout();
    AssertFailed(text_a, "scryvel", 113);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text,
              std::string("error 0 at scryvel(113) : ") + text_a + "\nDo you want to abort the program?");
}

// EXPECT_EXIT runs the block in a child process, so the exit does not end the test program. The
// answer is queued inside the block and thus exists only in the child. The empty pattern accepts
// whatever the child writes to standard error.
TEST_F(Reporting, AssertionAnsweredYesEndsWithStatusThree) {
    EXPECT_EXIT(
        {
            pm::headless::answer_next_box(MBID_YES);
            AssertFailed("appwin->hwndFrame", "src\\OPENWIN", 70);
        },
        ::testing::ExitedWithCode(3), "");
}

// A second thread of the program waits on a RAM semaphore that is set, as the
// reader thread does while the window has not yet taken its last line.
ULONG g_busy_sem = 0;
// Blocks for as long as g_busy_sem is nonzero; with 0 the request is granted at once and the
// thread ends.
void WaitingThread() { DosSemRequest(&g_busy_sem, SEM_INDEFINITE_WAIT); }

// Nothing clears the semaphore, so the second thread can never finish by itself. The 50 ms sleep
// gives it time to reach the wait before the abort starts.
TEST_F(Reporting, AssertionAnsweredYesEndsWhileAnotherThreadWaitsOnASemaphore) {
    EXPECT_EXIT(
        {
            ::alarm(30);  // a hanging exit ends by the signal, not with status 3
            g_busy_sem = 1;
            DosCreateThread(WaitingThread, nullptr, nullptr);
            DosSleep(50);
            pm::headless::answer_next_box(MBID_YES);
            AssertFailed("appwin->hwndFrame", "src\\OPENWIN", 70);
        },
        ::testing::ExitedWithCode(3), "");
}

// Here the semaphore is free, so only the critical section can hold the new thread back. It is
// still entered when the assertion fails, and the exit must not wait for the held thread.
TEST_F(Reporting, AssertionAnsweredYesEndsWhileAnotherThreadIsHeldByACriticalSection) {
    EXPECT_EXIT(
        {
            ::alarm(30);
            g_busy_sem = 0;
            ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
            DosCreateThread(WaitingThread, nullptr, nullptr);
            DosSleep(50);
            pm::headless::answer_next_box(MBID_YES);
            AssertFailed("GpiDestroyPS(win->hps)", "src\\OPENWIN", 140);
        },
        ::testing::ExitedWithCode(3), "");
}

// A thread that posts without pause, as the reader thread may at the moment
// the user aborts. The sanitizer build sees any use of an ended core.
std::atomic<HWND> g_post_target{NULLHANDLE};
// Never returns; only the end of the process stops it. The target is atomic because the main
// thread sets it while this code runs in another.
void PostingThread() {
    for (;;) WinPostMsg(g_post_target, WM_USER + 1, nullptr, nullptr);
}

TEST_F(Reporting, AssertionAnsweredYesEndsWhileAnotherThreadPosts) {
    // Whether a post falls into the shutdown is a matter of timing, so one run proves little. Each
    // of the ten runs has its own child process and its own 30-second alarm.
    for (int run = 0; run < 10; ++run) {
        EXPECT_EXIT(
            {
                ::alarm(30);
                g_post_target = win->hwndFrame;
                DosCreateThread(PostingThread, nullptr, nullptr);
                DosSleep(5);
                pm::headless::answer_next_box(MBID_YES);
                AssertFailed("appwin->hwndFrame", "src\\OPENWIN", 70);
            },
            ::testing::ExitedWithCode(3), "");
    }
}

// An allocator that is always out of memory, which makes the first SafeAlloc fail whatever the
// size.
void* NoMemory(std::size_t) { return nullptr; }

// The box is raised in the child, where the parent's boxes() cannot see it, so it is logged to
// standard error and matched there. The bars between caption, text and style are escaped because a
// bare one means "or" in the pattern; the style is matched as a decimal number.
TEST_F(Reporting, MemoryFailureShowsTheByteCountAndEndsWithStatusThree) {
    EXPECT_EXIT(
        {
            pm::headless::log_boxes_to(STDERR_FILENO);
            SetSafeAllocator({NoMemory, nullptr});
            SafeAlloc(300);
        },
        ::testing::ExitedWithCode(3),
        "FATAL ERROR\\|Memory request for 300 bytes failed\\|" + std::to_string(MB_OK | MB_ICONHAND | MB_SYSTEMMODAL));
}

// Unlike a failed assertion, FatalBox returns to its caller, so this test needs no child process.
// The format pads 231 to 0231.
TEST_F(Reporting, FatalBoxIsOwnedByTheFrameAndClosesIt) {
    pm::headless::answer_next_box(MBID_OK);
    FatalBox(win, "SYS%04d: %s", 231, "Error opening named pipe\n");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "FATAL ERROR");
    EXPECT_EQ(boxes()[0].text, "SYS0231: Error opening named pipe\n");
    EXPECT_EQ(boxes()[0].owner_window, win->hwndFrame);
    EXPECT_EQ(boxes()[0].style, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    // WM_CLOSE reached the client, whose default processing ends the loop.
    bool closed = false;
    // The calls are examined before pump() runs, so WM_CLOSE must already have been delivered when
    // FatalBox returns.
    for (const AppCall& c : app_calls()) closed = closed || c.msg == WM_CLOSE;
    EXPECT_TRUE(closed);
    EXPECT_TRUE(pump());
}

TEST_F(Reporting, AskAndInfoBoxesTakeTheirCaptionFromTheFrame) {
    WinSetWindowText(win->hwndFrame, "Dezaz Iruve #3");
    // Only Yes gives TRUE; No and Cancel both give FALSE.
    for (USHORT answer : {MBID_YES, MBID_NO, MBID_CANCEL}) {
        pm::headless::answer_next_box(answer);
        EXPECT_EQ(AskBox(win, "Are you sure %s?", "now"), answer == MBID_YES ? TRUE : FALSE);
    }
    pm::headless::answer_next_box(MBID_OK);
    InfoBox(win, "ProfileData saved ok.");
    // Boxes 0 to 2 are the three questions and box 3 is the notice. The questions are owned by the
    // frame and the notice by the client, yet both take the frame's title.
    ASSERT_EQ(boxes().size(), 4u);
    for (const auto& b : boxes()) EXPECT_EQ(b.caption, "Dezaz Iruve #3");
    EXPECT_EQ(boxes()[0].text, "Are you sure now?");
    EXPECT_EQ(boxes()[0].owner_window, win->hwndFrame);
    EXPECT_EQ(boxes()[0].style, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(boxes()[3].text, "ProfileData saved ok.");
    EXPECT_EQ(boxes()[3].owner_window, win->hwndClient);
    EXPECT_EQ(boxes()[3].style, MB_OK | MB_MOVEABLE);
}

// Both inputs have 400 characters and 255 of each remain, which with the ending zero makes 256
// bytes.
TEST_F(Reporting, CaptionIsCutAt255CharactersAndTextsAtTheirBuffer) {
    const std::string long_title(400, 'T');
    WinSetWindowText(win->hwndFrame, long_title.c_str());
    const std::string long_text(400, 'x');
    InfoBox(win, "%s", long_text.c_str());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, std::string(255, 'T'));
    EXPECT_EQ(boxes()[0].text, std::string(255, 'x'));
}

}  // namespace
