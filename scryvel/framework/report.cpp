// Error and assertion reporting: the checked allocation, the assertion box,
// the fatal error box that closes the main window, the question box and the
// information box.
#include "framework/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/app_window.h"

namespace {

// Reports errors, questions and notices in message boxes and supplies the allocation that ends the
// process instead of returning null. Failed checks reach AssertFailed, which reads the last error
// through the anchor block remembered at startup and lets the user go on or abort. The other boxes
// format their text into a fixed buffer, so long messages are cut.
HAB g_assert_hab = NULLHANDLE;
SafeAllocator g_allocator{nullptr, nullptr};

constexpr std::size_t kTextSize = 256;
constexpr std::size_t kAssertSize = 300;
constexpr std::size_t kCaptionSize = 256;

constexpr USHORT kAssertBeepHz = 100;
constexpr USHORT kAssertBeepMs = 70;
constexpr int kAbortStatus = 3;

// The frame's current text, at most 255 characters.
void frame_caption(const APPWIN* win, char (&caption)[kCaptionSize]) {
    // The caption starts out empty so that it is a valid string even if the query writes nothing.
    caption[0] = '\0';
    WinQueryWindowText(win->hwndFrame, static_cast<SHORT>(kCaptionSize), caption);
}

}  // namespace

void RememberAssertHab(HAB hab) { g_assert_hab = hab; }

// A block must go back to the allocator it came from, so swap only while no SafeAlloc block is
// outstanding, and set both members together.
SafeAllocator SetSafeAllocator(SafeAllocator allocator) {
    SafeAllocator old = g_allocator;
    g_allocator = allocator;
    return old;
}

void* SafeAlloc(USHORT n) {
    // A request for no bytes still gets a block of its own.
    const std::size_t size = n != 0 ? n : 1;
    void* p = g_allocator.allocate != nullptr ? g_allocator.allocate(size) : std::malloc(size);
    if (p == nullptr) {
        // The buffer is static, so the report itself needs no further allocation.
        static char text[kTextSize];
        std::snprintf(text, sizeof text, "Memory request for %u bytes failed", static_cast<unsigned>(n));
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "FATAL ERROR", 0, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
        // The process ends here, which is why callers need not test for null.
        DosExit(EXIT_PROCESS, kAbortStatus);
    }
    return p;
}

void SafeFree(void* p) {
    if (g_allocator.release != nullptr) g_allocator.release(p);
    else std::free(p);
}

void AssertFailed(PCSZ expression, PCSZ module, USHORT line) {
    DosBeep(kAssertBeepHz, kAssertBeepMs);
    // Read before the box is shown, since later PM calls could replace the last error.
    const ERRORID code = WinGetLastError(g_assert_hab);
    char text[kAssertSize];
    std::snprintf(text, sizeof text, "error %x at %s(%u) : %s\n", static_cast<unsigned>(code & 0xFFFFu),
                  module != nullptr ? module : "", static_cast<unsigned>(line),
                  expression != nullptr ? expression : "");
    // Printed through "%s" because an expression may contain percent signs, and flushed so that
    // the line is out before the box waits.
    std::printf("%s", text);
    std::fflush(stdout);
    // The question gets only the room that is left: after 60 characters that is 300 - 60 - 1 =
    // 239.
    std::strncat(text, "Do you want to abort the program?", sizeof text - std::strlen(text) - 1);
    if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Assertion Failed", 0, MB_YESNO | MB_ICONHAND) == MBID_YES)
        std::exit(kAbortStatus);
}

void FatalBox(APPWIN* win, PCSZ format, ...) {
    static char text[kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WinMessageBox(HWND_DESKTOP, win->hwndFrame, text, "FATAL ERROR", 0, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    // The frame is asked to close, but the call returns, so callers must be ready to go on.
    WinSendMsg(win->hwndFrame, WM_CLOSE, nullptr, nullptr);
}

BOOL AskBox(APPWIN* win, PCSZ format, ...) {
    static char text[kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char caption[kCaptionSize];
    frame_caption(win, caption);
    // No and Cancel both give FALSE; a caller cannot tell them apart.
    return WinMessageBox(HWND_DESKTOP, win->hwndFrame, text, caption, 0, MB_YESNOCANCEL | MB_ICONQUESTION) == MBID_YES
               ? TRUE
               : FALSE;
}

void InfoBox(APPWIN* win, PCSZ format, ...) {
    static char text[kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char caption[kCaptionSize];
    frame_caption(win, caption);
    WinMessageBox(HWND_DESKTOP, win->hwndClient, text, caption, 0, MB_OK | MB_MOVEABLE);
}
