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

// ---------------------------------------------------------------- named pipes
// A pipe name "\PIPE\NAME" is a SOCK_SEQPACKET socket of this user's pipe
// directory (see pm/pipes.h); each message is one record. Only the client
// side is here: open, wait for a free instance, set the read mode, read,
// close. Socket results come back as the OS/2 codes below.
using HFILE = USHORT;
using PHFILE = HFILE*;
using HPIPE = HFILE;

inline constexpr USHORT ERROR_BROKEN_PIPE = 109;  // the server closed its end
inline constexpr USHORT ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr USHORT ERROR_BAD_PIPE = 230;
inline constexpr USHORT ERROR_PIPE_BUSY = 231;  // all instances taken
inline constexpr USHORT ERROR_NO_DATA = 232;    // non-blocking read, nothing there
inline constexpr USHORT ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr USHORT ERROR_MORE_DATA = 234;  // message longer than the buffer

// DosOpen open flags (action when the name exists / does not) and mode.
inline constexpr USHORT OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr USHORT OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr USHORT OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr USHORT OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr USHORT OPEN_ACTION_CREATE_IF_NEW = 0x0010;
inline constexpr USHORT OPEN_ACCESS_READONLY = 0x0000;
inline constexpr USHORT OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr USHORT OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr USHORT OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr USHORT OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr USHORT OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr USHORT OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr USHORT FILE_EXISTED = 0x0001;  // *pusAction after opening a pipe

// DosSetNmPHandState: blocking and read mode.
inline constexpr USHORT NP_WAIT = 0x0000;
inline constexpr USHORT NP_NOWAIT = 0x8000;
inline constexpr USHORT NP_READMODE_BYTE = 0x0000;
inline constexpr USHORT NP_READMODE_MESSAGE = 0x0100;

// DosWaitNmPipe timeouts in milliseconds.
inline constexpr ULONG NP_DEFAULT_WAIT = 0;  // the default of 50 ms
inline constexpr ULONG NP_INDEFINITE_WAIT = 0xFFFFFFFFu;

// Opens the client end of a pipe, blocking and in byte read mode. Results:
// 0; ERROR_PATH_NOT_FOUND (no server, or a socket left by one that is gone);
// ERROR_PIPE_BUSY (server there, every instance taken); ERROR_BAD_PIPE (a
// socket of another kind under the name); ERROR_INVALID_NAME
// (not "\PIPE\..." or a name that would leave the pipe directory);
// ERROR_ACCESS_DENIED (the pipe directory is not this user's);
// ERROR_FILENAME_EXCED_RANGE; ERROR_INVALID_PARAMETER (not an open of an
// existing name); ERROR_TOO_MANY_OPEN_FILES.
USHORT DosOpen(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, ULONG ulFileSize, USHORT usAttribute,
               USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved);
// Waits until an instance of a busy pipe is free (0; the next DosOpen of the
// name gets it), ERROR_SEM_TIMEOUT when none became free in time,
// ERROR_PATH_NOT_FOUND when the server went away, or DosOpen's name errors.
USHORT DosWaitNmPipe(PCSZ pszName, ULONG ulTimeOut);
USHORT DosSetNmPHandState(HPIPE hp, USHORT fsState);
// Message mode: one message per read; a longer message than cbBuf gives its
// first cbBuf bytes and ERROR_MORE_DATA (the rest is lost). Byte mode: the
// bytes of the messages in order. ERROR_BROKEN_PIPE when the server closed its
// end and nothing is left to read. A read that waits does not hold up a
// critical section of another thread.
USHORT DosRead(HFILE hf, PVOID pBuffer, USHORT cbRead, PUSHORT pcbActual);
USHORT DosClose(HFILE hf);

namespace pm {
// Not an OS/2 call: waits until a read of the pipe would not wait (a message
// came, or the server closed its end), at most ulTimeOut milliseconds. 0, or
// ERROR_SEM_TIMEOUT when nothing came in time; ERROR_INVALID_HANDLE.
USHORT WaitPipeMessage(HFILE hf, ULONG ulTimeOut);
}  // namespace pm
