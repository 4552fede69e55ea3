// A PM session on the headless backend for one test.
#pragma once

#include <gtest/gtest.h>

#include "pm/headless.h"
#include "pm/pm.h"

class HeadlessPm : public ::testing::Test {
protected:
    void SetUp() override {
        pm::headless::reset();
        pm::headless::use();
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 40);
        ASSERT_NE(hmq, NULLHANDLE);
    }
    void TearDown() override {
        if (hmq != NULLHANDLE) WinDestroyMsgQueue(hmq);
        if (hab != NULLHANDLE) WinTerminate(hab);
        pm::headless::reset();
    }

    // Runs the loop until nothing is left to do (posted, input, paint).
    void pump() {
        QMSG q;
        while (WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
            if (q.msg == WM_QUIT) {
                quit_seen = true;
                continue;
            }
            WinDispatchMsg(hab, &q);
        }
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    bool quit_seen = false;
};
