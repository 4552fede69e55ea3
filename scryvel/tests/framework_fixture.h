// A framework window on the headless backend, and a record of what its
// application procedure saw.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "framework/app_window.h"
#include "framework/report.h"
#include "framework/scroll.h"
#include "pm/headless.h"
#include "pm/pm.h"

// Runs a framework window on the headless backend and notes the window's state at each message its
// application procedure gets. SetUp starts the backend afresh and empties the record, then a test
// calls open() to fill win and pump() to dispatch what is queued. RecordingAppProc stores its
// entry before the default handling, so an entry shows what the message found. TearDown ends the
// window while the backend is still in use, and only then resets it.
struct AppCall {
    USHORT msg;
    APPWIN* win;
    HWND hwnd;
    // State of the record when the call came.
    HPS hps;
    HDC hdc;
    SHORT xChar, yChar, cLines, cCols, cxClient, cyClient;
    USHORT vScrollPos, vScrollMax;
    void* window_word;
};

// Being static in an inline function, the list is one and the same for all source files that
// include this header.
inline std::vector<AppCall>& app_calls() {
    static std::vector<AppCall> calls;
    return calls;
}

inline MRESULT RecordingAppProc(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    app_calls().push_back(AppCall{msg, win, hwnd, win->hps, win->hdc, win->xChar, win->yChar, win->cLines, win->cCols,
                                  win->cxClient, win->cyClient, win->vScrollPos, win->vScrollMax,
                                  WinQueryWindowPtr(hwnd, 0)});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

inline const WINDESC kTestDesc = {
    RecordingAppProc,
    0,
    FCF_TITLEBAR | FCF_SIZEBORDER | FCF_SHELLPOSITION,
    "FrameworkTestClass",
    "",
    WS_CLIPCHILDREN,
    100,
    nullptr,
};

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        pm::headless::reset();
        pm::headless::use();
        app_calls().clear();
    }
    void TearDown() override {
        if (win != nullptr) TermApp(win);
        pm::headless::reset();
        pm::headless::use(false);
    }
    void open(const WINDESC& desc = kTestDesc) {
        win = InitApp("Dezaz Iruve", &desc);
        // A failed ASSERT returns from open() alone; the calling test goes on.
        ASSERT_NE(win, nullptr);
        ASSERT_NE(win->hwndFrame, NULLHANDLE);
        ASSERT_NE(win->hwndClient, NULLHANDLE);
    }
    // Dispatches what is queued; true when WM_QUIT came.
    bool pump() {
        QMSG q;
        bool quit = false;
        // WM_QUIT is noted but not dispatched, and the loop still empties the rest of the queue.
        while (WinPeekMsg(win->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
            if (q.msg == WM_QUIT) quit = true;
            else WinDispatchMsg(win->app->hab, &q);
        }
        return quit;
    }
    std::vector<USHORT> app_messages() const {
        std::vector<USHORT> out;
        for (const AppCall& c : app_calls()) out.push_back(c.msg);
        return out;
    }
    APPWIN* win = nullptr;
};
