// Runs a test step that waits in a modal loop; a loop the test's script
// left running is ended (WM_QUIT) after a while, so the test fails instead
// of hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pm/pm.h"

template <typename F>
void WithWatchdog(F body, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, limit, [&] { return done; })) WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    });
    body();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
}
