// Named system semaphores and shared segments: names, the set state, and the
// lifetime across processes (the objects vanish when the last holder ends,
// killed ones included).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/held_child.h"
#include "e2e/sandbox.h"
#include "pm/pm.h"

namespace {

constexpr const char* kSem = "\\sem\\vel\\Velmora.snp";
constexpr const char* kSeg = "\\sharemem\\vel\\Velmora.snp";

// Runs `body` in a child process that holds the segment (creating it when
// missing) until told to go; the child writes one byte to show it is ready.
class Holder {
public:
    explicit Holder(unsigned char mark) {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            SEL sel = 0;
            if (DosAllocShrSeg(34, kSeg, &sel) != NO_ERROR && DosGetShrSeg(kSeg, &sel) != NO_ERROR) ::_exit(2);
            auto* p = static_cast<unsigned char*>(MAKEP(sel, 0));
            p[0] = static_cast<unsigned char>(p[0] + 1);
            p[1] = mark;
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(3);
            ::read(go[0], &c, 1);  // until the test says so or the pipe closes
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        child_.hold(pid, go[1]);
        char c = 0;
        ready_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    bool ready() const { return ready_; }
    void end() { child_.end(); }
    void kill() { child_.kill(); }

private:
    e2e::HeldChild child_;
    bool ready_ = false;
};

class NamedObjects : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", box_.root().c_str(), 1);
    }
    void TearDown() override {
        if (!saved_.empty()) ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    e2e::Sandbox box_;
    std::string saved_;
};

TEST_F(NamedObjects, ASemaphoreExistsWhileAHandleIsOpen) {
    HSEM a = nullptr, b = nullptr, c = nullptr;
    EXPECT_EQ(DosOpenSem(&b, kSem), ERROR_SEM_NOT_FOUND);
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &a, kSem), NO_ERROR);
    EXPECT_EQ(DosCreateSem(CSEM_PUBLIC, &c, "\\SEM\\VEL\\VELMORA.SNP"), ERROR_ALREADY_EXISTS);
    ASSERT_EQ(DosOpenSem(&b, "/Sem/vel/velmora.SNP"), NO_ERROR);
    EXPECT_EQ(DosCloseSem(a), NO_ERROR);
    EXPECT_EQ(DosCloseSem(b), NO_ERROR);
    EXPECT_EQ(DosOpenSem(&b, kSem), ERROR_SEM_NOT_FOUND);
    EXPECT_EQ(DosCloseSem(b), ERROR_INVALID_HANDLE);
}

TEST_F(NamedObjects, NamesOutsideTheirPrefixOrWithEmptyOrDotComponentsAreRefused) {
    const char* bad_sems[] = {
        "",           "sem\\x",        "\\sem",     "\\sem\\", "\\pipe\\x", "\\sem\\..\\x", "\\sem\\.\\x",
        "\\sem\\\\x", "\\sharemem\\x", "\\sem\\a!b"};
    for (const char* name : bad_sems) {
        SCOPED_TRACE(name);
        HSEM h = nullptr;
        EXPECT_EQ(DosCreateSem(CSEM_PUBLIC, &h, name), ERROR_INVALID_NAME);
    }
    SEL sel = 0;
    EXPECT_EQ(DosAllocShrSeg(34, "\\sem\\vel\\x", &sel), ERROR_INVALID_NAME);
    EXPECT_EQ(DosAllocShrSeg(34, "\\sharemem\\..", &sel), ERROR_INVALID_NAME);
}

TEST_F(NamedObjects, ASetSemaphoreHoldsOffOtherHandlesUntilCleared) {
    HSEM a = nullptr, b = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &a, kSem), NO_ERROR);
    ASSERT_EQ(DosOpenSem(&b, kSem), NO_ERROR);
    EXPECT_EQ(DosSemWait(b, 0), NO_ERROR);
    ASSERT_EQ(DosSemSet(a), NO_ERROR);
    EXPECT_EQ(DosSemWait(b, 20), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemRequest(b, 20), ERROR_SEM_TIMEOUT);
    ASSERT_EQ(DosSemClear(a), NO_ERROR);
    EXPECT_EQ(DosSemRequest(b, 20), NO_ERROR);
    EXPECT_EQ(DosSemRequest(a, 20), ERROR_SEM_TIMEOUT);
    // A clear through another handle leaves it set.
    EXPECT_EQ(DosSemClear(a), NO_ERROR);
    EXPECT_EQ(DosSemWait(a, 20), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemClear(b), NO_ERROR);
    EXPECT_EQ(DosSemWait(a, SEM_INDEFINITE_WAIT), NO_ERROR);
    DosCloseSem(a);
    DosCloseSem(b);
}

// The scheduler state letter of a thread of this process ('S' while it sleeps
// in a wait), '?' when it cannot be read.
char thread_state(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t name_end = text.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= text.size() ? '?' : text[name_end + 2];
}

TEST_F(NamedObjects, AThreadOfTheSameProcessWaitsForTheSemaphoreToBeCleared) {
    HSEM h = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &h, kSem), NO_ERROR);
    ASSERT_EQ(DosSemRequest(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    // Another thread asking for it, or waiting for it, is held off...
    EXPECT_EQ(std::async(std::launch::async, [&] { return DosSemRequest(h, 20); }).get(), ERROR_SEM_TIMEOUT);
    std::atomic<pid_t> waiter_thread{0};
    auto waiter = std::async(std::launch::async, [&] {
        waiter_thread = ::gettid();
        return DosSemWait(h, SEM_INDEFINITE_WAIT);
    });
    // The clear must find the waiter waiting, not still on its way there
    // (then the requester could take the semaphore first and the waiter would
    // rightly wait on): wait until its thread sleeps.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((waiter_thread == 0 || thread_state(waiter_thread) != 'S') && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    ASSERT_EQ(thread_state(waiter_thread), 'S') << "the waiting thread never began to wait";
    auto requester = std::async(std::launch::async, [&] { return DosSemRequest(h, SEM_INDEFINITE_WAIT); });
    EXPECT_EQ(requester.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    // ...until this thread clears it; then the waiter goes on and the
    // requester has it.
    ASSERT_EQ(DosSemClear(h), NO_ERROR);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(requester.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(requester.get(), NO_ERROR);
    EXPECT_EQ(DosSemRequest(h, 20), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemClear(h), NO_ERROR);
    EXPECT_EQ(DosSemRequest(h, 20), NO_ERROR);
    DosCloseSem(h);
}

TEST_F(NamedObjects, RamSemaphoresStillWorkBesideSystemOnes) {
    ULONG ram = 0;
    EXPECT_EQ(DosSemRequest(&ram, 0), NO_ERROR);
    EXPECT_EQ(ram, 1u);
    EXPECT_EQ(DosSemWait(&ram, 10), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemClear(&ram), NO_ERROR);
    EXPECT_EQ(ram, 0u);
}

TEST_F(NamedObjects, ASegmentIsSharedBetweenProcessesAndFreshOnceAllHaveEnded) {
    SEL sel = 0;
    {
        Holder first(0xA1);
        ASSERT_TRUE(first.ready());
        Holder second(0xB2);
        ASSERT_TRUE(second.ready());
        ASSERT_EQ(DosGetShrSeg(kSeg, &sel), NO_ERROR);
        auto* p = static_cast<unsigned char*>(MAKEP(sel, 0));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 2);  // both children counted in the same bytes
        EXPECT_EQ(p[1], 0xB2);
        EXPECT_EQ(MAKEP(sel, 34), nullptr);
        EXPECT_EQ(SELECTOROF(p + 33), sel);
        EXPECT_EQ(SELECTOROF(p + 34), 0);
        EXPECT_EQ(DosAllocShrSeg(34, kSeg, &sel), ERROR_ALREADY_EXISTS);
        EXPECT_EQ(DosFreeSeg(sel), NO_ERROR);
        EXPECT_EQ(MAKEP(sel, 0), nullptr);
    }
    EXPECT_EQ(DosGetShrSeg(kSeg, &sel), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(DosAllocShrSeg(34, kSeg, &sel), NO_ERROR);
    auto* p = static_cast<unsigned char*>(MAKEP(sel, 0));
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    DosFreeSeg(sel);
}

TEST_F(NamedObjects, AKilledHolderKeepsNothingAliveOnceTheOthersHaveEnded) {
    SEL sel = 0;
    Holder killed(0xC3);
    ASSERT_TRUE(killed.ready());
    {
        Holder other(0xD4);
        ASSERT_TRUE(other.ready());
        killed.kill();
        // The survivor keeps the segment, with what the killed one wrote.
        ASSERT_EQ(DosGetShrSeg(kSeg, &sel), NO_ERROR);
        EXPECT_EQ(static_cast<unsigned char*>(MAKEP(sel, 0))[0], 2);
        DosFreeSeg(sel);
    }
    EXPECT_EQ(DosGetShrSeg(kSeg, &sel), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(DosAllocShrSeg(34, kSeg, &sel), NO_ERROR);
    EXPECT_EQ(static_cast<unsigned char*>(MAKEP(sel, 0))[0], 0);
    DosFreeSeg(sel);
}

TEST_F(NamedObjects, ADirectoryOfAnotherModeIsRefused) {
    ASSERT_EQ(::chmod(box_.root().c_str(), 0755), 0);
    box_.mkdir("os2");
    ASSERT_EQ(::chmod(box_.path("os2").c_str(), 0755), 0);
    HSEM h = nullptr;
    EXPECT_EQ(DosCreateSem(CSEM_PUBLIC, &h, kSem), ERROR_ACCESS_DENIED);
}

}  // namespace
