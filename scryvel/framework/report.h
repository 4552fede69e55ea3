// Error and assertion reporting: every report is a message box.
#pragma once

#include <cstddef>

#include "pm/pm.h"

struct APPWIN;

// Where an assertion is checked: module name, line number, expression text.
// These are the texts the report shows, kept as data.
struct AssertSite {
    const char* module;
    USHORT line;
    const char* expression;
};

// Allocates n bytes; on failure shows "Memory request for %u bytes failed"
// and ends the process with status 3. Never returns null.
void* SafeAlloc(USHORT n);
// Gives back what SafeAlloc gave.
void SafeFree(void* p);

// Beeps, writes "error %x at %s(%u) : %s\n" to standard output and asks in a
// box whether to abort; Yes ends the program with status 3, No returns.
void AssertFailed(PCSZ expression, PCSZ module, USHORT line);
// Reports the site when `ok` is false; returns `ok`.
inline bool Check(bool ok, const AssertSite& site) {
    if (!ok) AssertFailed(site.expression, site.module, site.line);
    return ok;
}

// The anchor block whose last error the assertion report shows.
void RememberAssertHab(HAB hab);

void FatalBox(APPWIN* win, PCSZ format, ...) __attribute__((format(printf, 2, 3)));
BOOL AskBox(APPWIN* win, PCSZ format, ...) __attribute__((format(printf, 2, 3)));
void InfoBox(APPWIN* win, PCSZ format, ...) __attribute__((format(printf, 2, 3)));

// Test seam: the allocator behind SafeAlloc and SafeFree (null members mean
// malloc and free). Returns the previous one.
struct SafeAllocator {
    void* (*allocate)(std::size_t);
    void (*release)(void*);
};
SafeAllocator SetSafeAllocator(SafeAllocator allocator);
