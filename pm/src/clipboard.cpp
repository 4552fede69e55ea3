// Copying text to other programs.
#include <string>
#include <string_view>

#include "core.h"
#include "pm/display_text.h"

using namespace pm::core;

BOOL WinSetClipbrdText(HWND hwnd, PCSZ pszText) {
    Core* c = core();
    if (c == nullptr || !on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    Window* top = top_level_of(find(hwnd));
    // The offer is made for a top-level surface, so a child window's handle is first taken up to
    // its frame.
    if (top == nullptr || top->surface == 0) return fail(PMERR_INVALID_HWND);
    if (pszText == nullptr) return fail(PMERR_INVALID_PARAMETER);
    const std::string_view text(pszText);
    std::string utf8;
    utf8.reserve(text.size());
    // Converts line by line, because to_utf8 judges the encoding of each piece it gets: one line
    // in code page 850 does not change how the UTF-8 lines around it are read.
    for (std::size_t start = 0;;) {
        const std::size_t nl = text.find('\n', start);
        utf8 += pm::text::to_utf8(text.substr(start, nl == std::string_view::npos ? text.npos : nl - start));
        if (nl == std::string_view::npos) break;
        utf8 += '\n';
        start = nl + 1;
    }
    c->backend->offer_copy(top->surface, utf8);
    return TRUE;
}
