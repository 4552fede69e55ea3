// Named system semaphores and named shared segments, shared between the
// processes of one user.
//
// As on OS/2, a named object lives as long as some process holds a handle to
// it: when the last holder closes it or ends (a crash or SIGKILL included),
// the object is gone, and the next DosCreateSem / DosAllocShrSeg of the name
// makes a fresh one (a segment starts zero-filled). The objects live in the
// per-user directory $XDG_RUNTIME_DIR/os2 (else /tmp/os2-<uid>), mode 0700,
// refused when another user owns it or others may enter it.
//
// Names: semaphores "\SEM\..." and segments "\SHAREMEM\...", in any case, with
// "\" or "/" between the components; compared without regard to case.
//
// A system semaphore handle works with DosSemRequest, DosSemClear, DosSemSet
// and DosSemWait like a RAM semaphore. Its set state belongs to the process
// that set it: a process that ends leaves it clear, and a clear from another
// process does not clear it. Within one process it excludes threads as well:
// while one thread has it set, another thread's DosSemRequest waits, and a
// DosSemWait goes on once a thread of the process clears it.
#pragma once

#include "pm/doscalls.h"
#include "pm/os2def.h"

// Besides ERROR_INVALID_NAME, ERROR_ACCESS_DENIED and ERROR_FILE_NOT_FOUND:
inline constexpr USHORT ERROR_TOO_MANY_SEMAPHORES = 100;
inline constexpr USHORT ERROR_ALREADY_EXISTS = 183;
inline constexpr USHORT ERROR_SEM_NOT_FOUND = 187;

inline constexpr USHORT CSEM_PRIVATE = 0;
inline constexpr USHORT CSEM_PUBLIC = 1;

using PHSEM = HSEM*;
using SEL = USHORT;
using PSEL = SEL*;

// Creates the named semaphore, clear. ERROR_ALREADY_EXISTS when another
// process holds one of that name.
USHORT DosCreateSem(USHORT fNoExclusive, PHSEM phsem, PCSZ pszSemName);
// Opens an existing named semaphore; ERROR_SEM_NOT_FOUND when there is none.
USHORT DosOpenSem(PHSEM phsem, PCSZ pszSemName);
USHORT DosCloseSem(HSEM hsem);

// Creates the named segment of cbSeg bytes (0: 65536), zero-filled.
// ERROR_ALREADY_EXISTS when another process holds one of that name.
USHORT DosAllocShrSeg(USHORT cbSeg, PCSZ pszSegName, PSEL psel);
// Gets an existing named segment; ERROR_FILE_NOT_FOUND when there is none.
USHORT DosGetShrSeg(PCSZ pszSegName, PSEL psel);
// Gives the segment back (this process's view of it).
USHORT DosFreeSeg(SEL sel);
// The address of byte `off` of a segment; null for an unknown selector.
PVOID MAKEP(SEL sel, USHORT off);
// The selector of a segment address (from MAKEP); 0 when it is none.
SEL SELECTOROF(const void* p);
