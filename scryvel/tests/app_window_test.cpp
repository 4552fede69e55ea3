// The window framework: opening, WM_CREATE order, WM_SIZE, WM_CHAR
// forwarding, WM_DESTROY, class registration, the end.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "framework_fixture.h"

namespace {

TEST_F(Framework, CreateSetsUpDeviceContextPresentationSpaceAndMetricsBeforeTheApplication) {
    int user = 0;
    WINDESC desc = kTestDesc;
    desc.pUser = &user;
    open(desc);
    ASSERT_FALSE(app_calls().empty());
    const AppCall& first = app_calls().front();
    EXPECT_EQ(first.msg, WM_CREATE);
    EXPECT_EQ(first.win, win);
    EXPECT_NE(first.hdc, NULLHANDLE);
    EXPECT_NE(first.hps, NULLHANDLE);
    EXPECT_EQ(first.window_word, win);
    // The default font's metrics (the headless system font: 15 pels high, 5 wide).
    EXPECT_EQ(first.yChar, 15);
    EXPECT_EQ(first.xChar, 5);
    EXPECT_EQ(first.cLines, 0);
    EXPECT_EQ(first.cCols, 0);
    EXPECT_STREQ(win->pfm->szFacename, "System");
    EXPECT_EQ(win->yDesc, 3);
    EXPECT_EQ(win->pUser, &user);
    EXPECT_EQ(win->flCreate, kTestDesc.flCreate);
    EXPECT_EQ(win->hwndVbar, NULLHANDLE);
    EXPECT_EQ(win->hwndHbar, NULLHANDLE);
    // Created hidden; RunApp shows it. Without ".EXE" in the task title the
    // frame keeps the description's text.
    EXPECT_FALSE(WinIsWindowVisible(win->hwndFrame));
    char title[64];
    WinQueryWindowText(win->hwndFrame, sizeof title, title);
    EXPECT_STREQ(title, "");
}

TEST_F(Framework, TaskTitleWithExeRetitlesTheFrame) {
    // The task title here is the name the program was started by.
    char* const started_as = program_invocation_short_name;
    char exe_name[] = "SCRYVEL.EXE";
    program_invocation_short_name = exe_name;
    WINDESC desc = kTestDesc;
    desc.pszTitle = "from the description";
    win = InitApp("Dezaz Iruve", &desc);
    program_invocation_short_name = started_as;
    ASSERT_NE(win, nullptr);
    char title[64];
    WinQueryWindowText(win->hwndFrame, sizeof title, title);
    EXPECT_STREQ(title, "Dezaz Iruve");
}

TEST_F(Framework, SizeComputesLinesAndColumnsAndRecomputesTheScrollState) {
    open();
    win->maxrec = 50;
    win->vScrollPos = 45;
    win->maxlen = 300;
    win->hScrollPos = 290;
    app_calls().clear();
    ASSERT_TRUE(WinSetWindowPos(win->hwndFrame, HWND_TOP, 0, 0, 403, 152, SWP_SIZE));
    auto it = std::find_if(app_calls().begin(), app_calls().end(), [](const AppCall& c) { return c.msg == WM_SIZE; });
    ASSERT_NE(it, app_calls().end());
    EXPECT_EQ(it->cxClient, 403);
    EXPECT_EQ(it->cyClient, 152);
    EXPECT_EQ(it->cLines, 152 / 15);
    EXPECT_EQ(it->cCols, 403 / 5);
    // The scroll setters ran before the application procedure.
    EXPECT_EQ(it->vScrollMax, 50 - 10);
    EXPECT_EQ(it->vScrollPos, 40);
    EXPECT_EQ(win->hScrollMax, 300 - 80);
    EXPECT_EQ(win->hScrollPos, 220);
}

TEST_F(Framework, SizeWithoutApplicationProcedureReturnsZero) {
    WINDESC desc = kTestDesc;
    desc.pfnClient = nullptr;
    desc.pszClass = "FrameworkNoProcClass";
    open(desc);
    EXPECT_EQ(WinSendMsg(win->hwndClient, WM_SIZE, nullptr, MPFROM2SHORT(100, 45)), nullptr);
    EXPECT_EQ(win->cLines, 3);
    EXPECT_EQ(win->cCols, 20);
}

// Scroll bar stand-ins that report which keys reached them.
std::map<HWND, std::vector<USHORT>> g_bar_keys;
MRESULT BarProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CHAR) {
        g_bar_keys[hwnd].push_back(SHORT2FROMMP(mp2));
        return MRFROMSHORT(0x55);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(Framework, CharForwardsTheSixScrollKeysAndSwallowsEveryOtherKey) {
    open();
    // Without scroll bars every key ends in the framework.
    for (USHORT vk : {VK_UP, VK_HOME, VK_LEFT})
        EXPECT_EQ(WinSendMsg(win->hwndClient, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 1), MPFROM2SHORT(0, vk)), nullptr);

    ASSERT_TRUE(WinRegisterClass(win->app->hab, "TestBar", BarProc, 0, 0));
    HWND vbar = WinCreateWindow(win->hwndFrame, "TestBar", "", 0, 0, 0, 10, 10, win->hwndFrame, HWND_TOP,
                                FID_VERTSCROLL, nullptr, nullptr);
    HWND hbar = WinCreateWindow(win->hwndFrame, "TestBar", "", 0, 0, 0, 10, 10, win->hwndFrame, HWND_TOP,
                                FID_HORZSCROLL, nullptr, nullptr);
    g_bar_keys.clear();
    app_calls().clear();
    struct Case {
        USHORT vkey;
        USHORT ch;
        HWND target;
    } cases[] = {
        {VK_PAGEUP, 0, vbar},   {VK_PAGEDOWN, 0, vbar},    {VK_UP, 0, vbar},         {VK_DOWN, 0, vbar},
        {VK_LEFT, 0, hbar},     {VK_RIGHT, 0, hbar},       {VK_HOME, 0, NULLHANDLE}, {VK_END, 0, NULLHANDLE},
        {VK_F3, 0, NULLHANDLE}, {VK_ENTER, 0, NULLHANDLE}, {0, 'a', NULLHANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vkey);
        MRESULT r = WinSendMsg(win->hwndClient, WM_CHAR, MPFROM2SHORT(c.vkey ? KC_VIRTUALKEY : KC_CHAR, 1),
                               MPFROM2SHORT(c.ch, c.vkey));
        EXPECT_EQ(LONGFROMMR(r), c.target != NULLHANDLE ? 0x55u : 0u);
    }
    EXPECT_EQ(g_bar_keys[vbar], (std::vector<USHORT>{VK_PAGEUP, VK_PAGEDOWN, VK_UP, VK_DOWN}));
    EXPECT_EQ(g_bar_keys[hbar], (std::vector<USHORT>{VK_LEFT, VK_RIGHT}));
    EXPECT_TRUE(app_calls().empty()) << "the application procedure never sees WM_CHAR";
}

// Allocation seam that remembers live blocks and how they looked when freed.
std::map<void*, std::size_t> g_live;
std::vector<bool> g_freed_zeroed;
void* CountingAlloc(std::size_t n) {
    void* p = std::malloc(n);
    g_live[p] = n;
    return p;
}
void CountingFree(void* p) {
    auto it = g_live.find(p);
    ASSERT_NE(it, g_live.end());
    const auto* bytes = static_cast<const unsigned char*>(p);
    g_freed_zeroed.push_back(std::all_of(bytes, bytes + it->second, [](unsigned char b) { return b == 0; }));
    g_live.erase(it);
    std::free(p);
}

TEST_F(Framework, DestroyCallsTheApplicationThenFreesTheZeroedRecord) {
    g_live.clear();
    g_freed_zeroed.clear();
    const SafeAllocator old = SetSafeAllocator({CountingAlloc, CountingFree});
    open();
    EXPECT_EQ(g_live.size(), 2u);  // APPWIN and FONTMETRICS
    app_calls().clear();
    TermApp(win);
    win = nullptr;
    SetSafeAllocator(old);
    ASSERT_FALSE(app_calls().empty());
    EXPECT_EQ(app_calls().front().msg, WM_DESTROY);
    EXPECT_NE(app_calls().front().hps, NULLHANDLE) << "the application still sees its record";
    EXPECT_TRUE(g_live.empty());
    ASSERT_EQ(g_freed_zeroed.size(), 2u);
    EXPECT_TRUE(g_freed_zeroed[1]) << "the APPWIN record is zeroed before it is freed";
}

// A class of another module whose procedure hands what it does not handle
// itself to the framework's procedure, as a subclass would.
int g_forward_depth = 0;
int g_forward_deepest = 0;
MRESULT ForwardingProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (g_forward_depth > 8) return MRFROMSHORT(0xBAD);  // would recurse for ever
    ++g_forward_depth;
    g_forward_deepest = std::max(g_forward_deepest, g_forward_depth);
    MRESULT r = AppWndProc(hwnd, msg, mp1, mp2);
    --g_forward_depth;
    return r;
}

TEST_F(Framework, SecondWindowOfARegisteredClassDoesNotRegisterItAgain) {
    open();
    CLASSINFO ci;
    ASSERT_TRUE(WinQueryClassInfo(win->app->hab, kTestDesc.pszClass, &ci));
    EXPECT_EQ(ci.pfnWindowProc, &AppWndProc);
    EXPECT_EQ(ci.cbWindowData, 4);
    // Mark the registration; a second registration would overwrite the mark.
    ASSERT_TRUE(WinRegisterClass(win->app->hab, kTestDesc.pszClass, AppWndProc, 0, 12));
    APPWIN* second = OpenAppWindow(win->app, &kTestDesc);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(WinQueryClassInfo(win->app->hab, kTestDesc.pszClass, &ci));
    EXPECT_EQ(ci.cbWindowData, 12);
    EXPECT_NE(second->hwndClient, win->hwndClient);
    WinDestroyWindow(second->hwndFrame);

    // A class registered by someone else keeps its own procedure; a window of
    // it without an application procedure gets the default processing of
    // what that procedure passes on to the framework.
    ASSERT_TRUE(WinRegisterClass(win->app->hab, "ForeignClass", ForwardingProc, 0, 4));
    WINDESC desc = kTestDesc;
    desc.pfnClient = nullptr;
    desc.pszClass = "ForeignClass";
    g_forward_deepest = 0;
    APPWIN* third = OpenAppWindow(win->app, &desc);
    ASSERT_NE(third->hwndClient, NULLHANDLE);
    EXPECT_EQ(third->pfnClient, nullptr);
    EXPECT_EQ(WinSendMsg(third->hwndClient, WM_USER + 5, nullptr, nullptr), nullptr);
    EXPECT_EQ(g_forward_deepest, 1) << "the framework called the class's procedure back";
    WinDestroyWindow(third->hwndFrame);  // its WM_DESTROY, passed on, frees the record
}

TEST_F(Framework, RunShowsTheFrameAndLoopsUntilQuit) {
    open();
    WinPostMsg(win->hwndFrame, WM_CLOSE, nullptr, nullptr);
    RunApp(win);
    EXPECT_TRUE(pm::headless::surface_shown(win->hwndFrame));
    const auto msgs = app_messages();
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), WM_CLOSE), msgs.end());
}

std::atomic<HWND> g_target{NULLHANDLE};
std::atomic<bool> g_poster_ended{false};
std::atomic<int> g_posted{0};
void PosterThread() {
    // Posts until the window is gone, as the reader thread does at shutdown.
    while (WinPostMsg(g_target, WM_USER + 1, nullptr, nullptr)) {
        g_posted.fetch_add(1);
        DosSleep(0);
    }
    g_poster_ended = true;
}

TEST_F(Framework, ShutdownInACriticalSectionWhileAnotherThreadPosts) {
    open();
    g_target = win->hwndFrame;
    g_poster_ended = false;
    g_posted = 0;
    ASSERT_EQ(DosCreateThread(PosterThread, nullptr, nullptr), NO_ERROR);
    // Handle some of what arrives (the poster never stops by itself).
    QMSG q;
    for (int handled = 0; handled < 100;) {
        if (WinPeekMsg(win->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
            WinDispatchMsg(win->app->hab, &q);
            ++handled;
        } else {
            DosSleep(1);
        }
    }
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
    TermApp(win);
    win = nullptr;
    ASSERT_EQ(DosExitCritSec(), NO_ERROR);
    // The poster ends at its first post after the window has gone; a loaded
    // machine may take its time to run it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!g_poster_ended && std::chrono::steady_clock::now() < give_up) DosSleep(2);
    EXPECT_TRUE(g_poster_ended);
    const auto msgs = app_messages();
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), WM_USER + 1), msgs.end()) << "the frame handed them to the client";
}

TEST_F(Framework, InitAppWithoutADisplayReturnsNullWithoutABox) {
    EXPECT_EXIT(
        {
            pm::headless::use(false);
            ::unsetenv("PM_BACKEND");
            ::unsetenv("DISPLAY");
            std::exit(InitApp("Dezaz Iruve", &kTestDesc) == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "cannot open the X display");
}

TEST_F(Framework, FailedFrameCreationIsReportedAsAnAssertion) {
    // The frame names a menu resource that does not exist: creation fails.
    WINDESC desc = kTestDesc;
    desc.flCreate = FCF_MENU;
    desc.idFrame = 4321;
    pm::headless::answer_next_box(MBID_NO);
    pm::headless::answer_next_box(MBID_NO);
    testing::internal::CaptureStdout();
    win = InitApp("Dezaz Iruve", &desc);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->hwndFrame, NULLHANDLE);
    EXPECT_EQ(win->hwndClient, NULLHANDLE);
    EXPECT_NE(out.find("at src\\OPENWIN(70) : appwin->hwndFrame\n"), std::string::npos) << out;
    EXPECT_NE(out.find("at src\\OPENWIN(85) : appwin->hwndClient\n"), std::string::npos) << out;
    // Nothing to destroy; give back the record by hand.
    APP* app = win->app;
    SafeFree(win->pfm);
    SafeFree(win);
    win = nullptr;
    WinDestroyMsgQueue(app->hmq);
    WinTerminate(app->hab);
    std::free(app);
}

MRESULT RefusingProc(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    RecordingAppProc(win, hwnd, msg, mp1, mp2);
    return msg == WM_CREATE ? MRFROMSHORT(TRUE) : nullptr;
}

TEST_F(Framework, ClientRefusedByTheApplicationIsReportedAndTheRecordStaysWithTheCaller) {
    open();
    WINDESC desc = kTestDesc;
    desc.pfnClient = RefusingProc;
    pm::headless::answer_next_box(MBID_NO);
    testing::internal::CaptureStdout();
    APPWIN* second = OpenAppWindow(win->app, &desc);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->hwndClient, NULLHANDLE);
    EXPECT_NE(out.find("at src\\OPENWIN(85) : appwin->hwndClient\n"), std::string::npos) << out;
    EXPECT_EQ(second->pfnClient, &RefusingProc) << "the record is still the caller's";
    ASSERT_NE(second->hwndFrame, NULLHANDLE);
    WinDestroyWindow(second->hwndFrame);
    SafeFree(second->pfm);
    SafeFree(second);
}

TEST_F(Framework, FailedPresentationSpaceAndMetricsAreReportedAndTheWindowGoesOn) {
    open();
    // A second window whose application record names no valid anchor block:
    // its class is already registered, but no presentation space can be made.
    APP stranger = *win->app;
    stranger.hab = 0x77;
    for (int i = 0; i < 4; ++i) pm::headless::answer_next_box(MBID_NO);
    testing::internal::CaptureStdout();
    APPWIN* second = OpenAppWindow(&stranger, &kTestDesc);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->hwndClient, NULLHANDLE);
    EXPECT_EQ(second->hps, static_cast<HPS>(GPI_ERROR));
    EXPECT_EQ(second->xChar, 0);
    EXPECT_EQ(second->yChar, 0);
    // With no character size, no line or column fits.
    WinSendMsg(second->hwndClient, WM_SIZE, nullptr, MPFROM2SHORT(300, 200));
    EXPECT_EQ(second->cLines, 0);
    EXPECT_EQ(second->cCols, 0);
    WinDestroyWindow(second->hwndFrame);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "error 1002 at src\\OPENWIN(135) : GPI_ERROR != ( win->hps = GpiCreatePS(win->app->hab, win->hdc, "
              "&sizel, PU_PELS | GPIT_MICRO | GPIA_ASSOC) )\n"
              "error 2001 at src\\OPENWIN(106) : GpiQueryFontMetrics(win->hps, (long) sizeof(FONTMETRICS), "
              "win->pfm)\n"
              "error 0 at src\\OPENWIN(110) : win->yChar && win->xChar\n"
              "error 2001 at src\\OPENWIN(140) : GpiDestroyPS(win->hps)\n");
    EXPECT_EQ(pm::headless::boxes().size(), 4u);
}

}  // namespace
