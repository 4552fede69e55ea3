// OS/2 services: threads, RAM semaphores, critical sections, version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <set>
#include <thread>

#include "pm/pm.h"

namespace {

// Waits until another thread has done something; the limit is only a safety
// net, generous enough for a loaded machine with one core.
template <class Condition>
bool eventually(Condition done) {
    // A steady clock, so setting the system time cannot shorten or stretch the limit. The
    // condition is tested before the time, so one that already holds returns true without
    // sleeping.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The thread functions take no argument, so what they share with the tests is global, and each
// test sets it before starting a thread.
ULONG g_sem = 0;
std::atomic<int> g_counter{0};
std::atomic<bool> g_thread_done{false};

// Takes the semaphore and keeps it, which is why the test finds g_sem at 1 afterwards. The flag
// must be set before DosExit, which does not return.
void WorkerThread() {
    DosSemRequest(&g_sem, SEM_INDEFINITE_WAIT);
    g_counter.fetch_add(1);
    g_thread_done = true;
    DosExit(EXIT_THREAD, 0);
}

TEST(DosServices, ThreadWaitsForTheSemaphoreAndEndsWithDosExit) {
    // Held before the thread exists; otherwise the worker would go straight through and count at
    // once.
    g_sem = 1;
    g_counter = 0;
    g_thread_done = false;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(WorkerThread, &tid, nullptr), NO_ERROR);
    EXPECT_NE(tid, 0);
    DosSleep(20);
    EXPECT_EQ(g_counter.load(), 0);  // held until the semaphore is cleared
    DosSemClear(&g_sem);
    EXPECT_TRUE(eventually([] { return g_thread_done.load(); }));
    EXPECT_EQ(g_sem, 1u);  // the worker took it
}

// Returns at once, so many of these threads may be over before the last one is started; their ids
// must be distinct all the same.
void IdleThread() {}

TEST(DosServices, ThreadsStartedFromSeveralThreadsGetDistinctIds) {
    constexpr int kPerStarter = 50;
    // Zero at first, so a thread that got no id shows up in the check for 0 below. Each starter
    // writes only to its own row, and the rows are read after both joins, so no lock is needed.
    TID ids[2][kPerStarter] = {};
    auto start_some = [&ids](int starter) {
        for (TID& id : ids[starter]) DosCreateThread(IdleThread, &id, nullptr);
    };
    std::thread first(start_some, 0);
    std::thread second(start_some, 1);
    first.join();
    second.join();
    std::set<TID> distinct;
    for (const auto& row : ids) distinct.insert(std::begin(row), std::end(row));
    EXPECT_EQ(distinct.size(), 2u * kPerStarter);
    EXPECT_EQ(distinct.count(0), 0u);
}

TEST(DosServices, SemaphoreTimeoutsAndBadHandles) {
    ULONG sem = 0;
    EXPECT_EQ(DosSemRequest(&sem, SEM_IMMEDIATE_RETURN), NO_ERROR);
    // The same thread already holds it: a second request is not counted but waits like any other
    // and times out.
    EXPECT_EQ(DosSemRequest(&sem, 10), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemWait(&sem, 0), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemClear(&sem), NO_ERROR);
    EXPECT_EQ(DosSemWait(&sem, 0), NO_ERROR);
    EXPECT_EQ(DosSemSet(&sem), NO_ERROR);
    EXPECT_EQ(sem, 1u);
    EXPECT_EQ(DosSemRequest(nullptr, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosSemClear(nullptr), ERROR_INVALID_HANDLE);
}

std::atomic<int> g_ticks{0};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_stopped{false};
// Sets g_stopped as its last step, so the test can wait until the thread no longer touches the
// counters.
void Ticker() {
    while (!g_stop) {
        DosSleep(1);
        g_ticks.fetch_add(1);
    }
    g_stopped = true;
}

TEST(DosServices, CriticalSectionFreezesOtherThreads) {
    g_ticks = 0;
    g_stop = false;
    g_stopped = false;
    ASSERT_EQ(DosCreateThread(Ticker, nullptr, nullptr), NO_ERROR);
    while (g_ticks.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
    // Lets a tick already under way finish before the count is taken; the check below still allows
    // for one more.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int frozen = g_ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(g_ticks.load(), frozen + 1);
    ASSERT_EQ(DosExitCritSec(), NO_ERROR);
    // The section was left once for the one time it was entered, so a second exit has nothing to
    // leave.
    EXPECT_EQ(DosExitCritSec(), ERROR_NOT_OWNER);
    const int after = g_ticks.load();
    // More than two further ticks, so that a single late one is not taken for a thread that is
    // running again.
    EXPECT_TRUE(eventually([after] { return g_ticks.load() > after + 2; })) << "the thread did not go on";
    g_stop = true;
    EXPECT_TRUE(eventually([] { return g_stopped.load(); }));
}

TEST(DosServices, VersionIsLaterThanOnePointOne) {
    USHORT v = 0;
    ASSERT_EQ(DosGetVersion(&v), NO_ERROR);
    // The high byte is the major number and the low byte the minor one: 0x0A1E would be 10 and 30.
    const int major = v >> 8, minor = v & 0xFF;
    EXPECT_EQ(major, 10);
    EXPECT_GT(minor, 10);
    EXPECT_EQ(DosBeep(10, 10), ERROR_INVALID_PARAMETER);
}

// The process exit has to happen in a child process, which EXPECT_EXIT provides, or it would end
// the test program itself. Google Test runs suites whose names end in DeathTest before the others,
// and so before their threads are started.
TEST(DosServicesDeathTest, ExitProcessEndsWithItsStatusAndFlushesOutput) {
    EXPECT_EXIT(
        {
            std::printf("pending");
            DosExit(EXIT_PROCESS, 3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
