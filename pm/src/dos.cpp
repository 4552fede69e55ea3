// OS/2 kernel services: threads, RAM semaphores, the critical section,
// sleeping, beeping, ending a thread or the process, the version.
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core.h"
#include "named_objects.h"

namespace pm::core {
namespace {

struct CritSec {
    std::mutex mutex;
    std::condition_variable cv;
    std::thread::id owner;
    int depth = 0;
    std::atomic<bool> held{false};  // depth != 0, readable without the lock
    std::atomic<int> busy{0};       // threads inside a LayerCall
};

// The critical section and the semaphores' condition variable live until the
// process is gone: a program may end through exit() while another thread still
// waits on them, and destroying a condition variable that has a waiter blocks
// for ever.
CritSec& critsec() {
    static CritSec* cs = new CritSec;
    return *cs;
}

struct Semaphores {
    std::mutex mutex;
    std::condition_variable cv;
};

Semaphores& semaphores() {
    static Semaphores* s = new Semaphores;
    return *s;
}

bool is_main_thread() { return ::getpid() == static_cast<pid_t>(::syscall(SYS_gettid)); }

void* thread_start(void* arg) {
    auto fn = reinterpret_cast<PFNTHREAD>(arg);
    critsec_checkpoint();
    fn();
    return nullptr;
}

// Waits until the semaphore is clear; sets it afterwards when `take` is set.
USHORT wait_clear(HSEM hsem, LONG timeout, bool take) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
    critsec_checkpoint();
    auto* value = static_cast<ULONG*>(hsem);
    auto& s = semaphores();
    std::unique_lock lock(s.mutex);
    auto clear = [&] { return *value == 0; };
    // A semaphore about to be cleared (the window taking a handed-over line)
    // is looked at briefly before sleeping.
    if (!clear() && timeout != 0 && several_processors()) {
        lock.unlock();
        spin_briefly([&] {
            std::lock_guard look(s.mutex);
            return clear();
        });
        lock.lock();
    }
    if (timeout < 0) {
        s.cv.wait(lock, clear);
    } else if (!s.cv.wait_for(lock, std::chrono::milliseconds(timeout), clear)) {
        return ERROR_SEM_TIMEOUT;
    }
    if (take) *value = 1;
    lock.unlock();
    critsec_checkpoint();
    return NO_ERROR;
}

}  // namespace

bool several_processors() {
    static const bool several = [] {
        cpu_set_t set;
        return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
    }();
    return several;
}

void critsec_checkpoint() {
    auto& cs = critsec();
    if (!cs.held.load(std::memory_order_acquire)) return;
    std::unique_lock lock(cs.mutex);
    const auto me = std::this_thread::get_id();
    cs.cv.wait(lock, [&] { return cs.depth == 0 || cs.owner == me; });
}

void layer_enter() {
    auto& cs = critsec();
    for (;;) {
        critsec_checkpoint();
        cs.busy.fetch_add(1);
        if (!cs.held.load()) return;
        {
            std::lock_guard lock(cs.mutex);
            if (cs.owner == std::this_thread::get_id()) return;
        }
        cs.busy.fetch_sub(1);
    }
}

void layer_leave() { critsec().busy.fetch_sub(1); }

void wait_for_layer_calls() {
    while (critsec().busy.load() > 0) std::this_thread::yield();
}

}  // namespace pm::core

using namespace pm::core;

USHORT DosCreateThread(PFNTHREAD pfnFun, PTID ptidThread, PBYTE) {
    if (pfnFun == nullptr) return ERROR_INVALID_PARAMETER;
    critsec_checkpoint();
    pthread_t thread;
    if (pthread_create(&thread, nullptr, thread_start, reinterpret_cast<void*>(pfnFun)) != 0)
        return ERROR_MAX_THRDS_REACHED;
    pthread_detach(thread);
    // Any thread may start threads; 1 is the main thread's id.
    static std::atomic<USHORT> next_tid{2};
    if (ptidThread != nullptr) *ptidThread = next_tid.fetch_add(1);
    return NO_ERROR;
}

USHORT DosSemRequest(HSEM hsem, LONG lTimeOut) {
    if (pm::named::is_system_semaphore(hsem)) return pm::named::request(hsem, lTimeOut);
    return wait_clear(hsem, lTimeOut, true);
}

USHORT DosSemWait(HSEM hsem, LONG lTimeOut) {
    if (pm::named::is_system_semaphore(hsem)) return pm::named::wait(hsem, lTimeOut);
    return wait_clear(hsem, lTimeOut, false);
}

USHORT DosSemClear(HSEM hsem) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
    if (pm::named::is_system_semaphore(hsem)) return pm::named::clear(hsem);
    critsec_checkpoint();
    auto& s = semaphores();
    {
        std::lock_guard lock(s.mutex);
        *static_cast<ULONG*>(hsem) = 0;
    }
    s.cv.notify_all();
    return NO_ERROR;
}

USHORT DosSemSet(HSEM hsem) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
    if (pm::named::is_system_semaphore(hsem)) return pm::named::set(hsem);
    critsec_checkpoint();
    auto& s = semaphores();
    std::lock_guard lock(s.mutex);
    *static_cast<ULONG*>(hsem) = 1;
    return NO_ERROR;
}

USHORT DosEnterCritSec() {
    auto& cs = critsec();
    std::unique_lock lock(cs.mutex);
    const auto me = std::this_thread::get_id();
    cs.cv.wait(lock, [&] { return cs.depth == 0 || cs.owner == me; });
    cs.owner = me;
    ++cs.depth;
    cs.held.store(true);
    lock.unlock();
    // Calls of other threads already inside the layer finish first; they are
    // short (a post), and new ones stop at the checkpoint.
    while (cs.busy.load() > 0) std::this_thread::yield();
    return NO_ERROR;
}

USHORT DosExitCritSec() {
    auto& cs = critsec();
    {
        std::lock_guard lock(cs.mutex);
        if (cs.depth == 0 || cs.owner != std::this_thread::get_id()) return ERROR_NOT_OWNER;
        if (--cs.depth == 0) {
            cs.owner = std::thread::id();
            cs.held.store(false, std::memory_order_release);
        }
    }
    cs.cv.notify_all();
    return NO_ERROR;
}

USHORT DosSleep(ULONG ulTime) {
    critsec_checkpoint();
    std::this_thread::sleep_for(std::chrono::milliseconds(ulTime));
    critsec_checkpoint();
    return NO_ERROR;
}

USHORT DosBeep(USHORT usFrequency, USHORT usDuration) {
    if (usFrequency < 37 || usFrequency > 32767) return ERROR_INVALID_PARAMETER;
    LayerCall call;
    if (on_pm_thread()) core()->backend->beep(usFrequency, usDuration);
    return NO_ERROR;
}

void DosExit(USHORT fTerminate, USHORT usExitCode) {
    if (fTerminate == EXIT_THREAD && !is_main_thread()) pthread_exit(nullptr);
    std::fflush(nullptr);
    ::_exit(usExitCode);
}

USHORT DosGetVersion(PUSHORT pVersion) {
    if (pVersion == nullptr) return ERROR_INVALID_PARAMETER;
    *pVersion = static_cast<USHORT>((10u << 8) | 30u);
    return NO_ERROR;
}
