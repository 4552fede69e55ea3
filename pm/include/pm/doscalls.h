// OS/2 kernel services the viewer uses: threads, RAM semaphores, critical
// sections, sleeping, beeping, ending, version.
#pragma once

#include "pm/os2def.h"

inline constexpr USHORT NO_ERROR = 0;
inline constexpr USHORT ERROR_INVALID_FUNCTION = 1;
inline constexpr USHORT ERROR_FILE_NOT_FOUND = 2;
inline constexpr USHORT ERROR_PATH_NOT_FOUND = 3;
inline constexpr USHORT ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr USHORT ERROR_ACCESS_DENIED = 5;
inline constexpr USHORT ERROR_INVALID_HANDLE = 6;
inline constexpr USHORT ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr USHORT ERROR_INVALID_PARAMETER = 87;
inline constexpr USHORT ERROR_SEM_TIMEOUT = 121;
inline constexpr USHORT ERROR_INVALID_NAME = 123;
inline constexpr USHORT ERROR_MAX_THRDS_REACHED = 164;
inline constexpr USHORT ERROR_NOT_OWNER = 288;

inline constexpr LONG SEM_INDEFINITE_WAIT = -1;
inline constexpr LONG SEM_IMMEDIATE_RETURN = 0;

inline constexpr USHORT EXIT_THREAD = 0;
inline constexpr USHORT EXIT_PROCESS = 1;

using PFNTHREAD = void (*)();

// Starts pfnFun on a new thread. The caller's stack area is accepted for
// compatibility but not used: the thread gets a stack of the platform's size.
USHORT DosCreateThread(PFNTHREAD pfnFun, PTID ptidThread, PBYTE pbThrdStack);

// RAM semaphores: hsem is the address of a ULONG that is 0 when the
// semaphore is clear. Timeouts are in milliseconds.
USHORT DosSemRequest(HSEM hsem, LONG lTimeOut);
USHORT DosSemClear(HSEM hsem);
USHORT DosSemSet(HSEM hsem);
USHORT DosSemWait(HSEM hsem, LONG lTimeOut);

// While a thread holds the critical section, every other thread stops at its
// next call into this layer until the section is left.
USHORT DosEnterCritSec();
USHORT DosExitCritSec();

USHORT DosSleep(ULONG ulTime);
USHORT DosBeep(USHORT usFrequency, USHORT usDuration);

// EXIT_THREAD ends the calling thread (the main thread: the process);
// EXIT_PROCESS flushes the standard streams and ends the process at once.
[[noreturn]] void DosExit(USHORT fTerminate, USHORT usExitCode);

// High byte major, low byte minor version: 10 and 30 (later than 1.1).
USHORT DosGetVersion(PUSHORT pVersion);
