// The static class: a text (SS_TEXT, aligned by the DT_* bits of its style)
// or a group box (SS_GROUPBOX: a frame line with its text at the top left).
#include "core.h"

namespace pm::core {
namespace {

constexpr ULONG kTypeMask = 0x007F;
constexpr USHORT kTextFlags = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_WORDBREAK | DT_MNEMONIC;

void paint_text(HPS hps, const Window* w) {
    RECTL all{0, 0, w->cx, w->cy};
    WinFillRect(hps, &all, CLR_PALEGRAY);
    const USHORT flags = static_cast<USHORT>(w->style & kTextFlags);
    if ((flags & DT_WORDBREAK) == 0) {
        WinDrawText(hps, -1, w->text.c_str(), &all, CLR_BLACK, CLR_PALEGRAY, flags);
        return;
    }
    // Word-wrapped text: one line per call, from the top down.
    const int line = system_font_height();
    const char* p = w->text.c_str();
    RECTL r = all;
    while (*p != '\0' && r.yTop > 0) {
        const SHORT n = WinDrawText(hps, -1, p, &r, CLR_BLACK, CLR_PALEGRAY, static_cast<USHORT>(flags & ~DT_VCENTER));
        p += n;
        while (*p == ' ' || *p == '\n') ++p;
        if (n == 0) break;
        r.yTop -= line;
    }
}

void paint_group(HPS hps, const Window* w) {
    const int h = system_font_height();
    const int line_y = w->cy - h / 2;
    RECTL edges[] = {
        {0, line_y - 1, w->cx, line_y},  // top
        {0, 0, w->cx, 1},                // bottom
        {0, 0, 1, line_y},               // left
        {w->cx - 1, 0, w->cx, line_y},   // right
    };
    for (const RECTL& e : edges) WinFillRect(hps, &e, CLR_DARKGRAY);
    if (!w->text.empty()) {
        auto& be = *core()->backend;
        const int tw = be.text_width(be.system_font_id(), w->text);
        RECTL label{6, w->cy - h, 6 + tw + 4, w->cy};
        WinDrawText(hps, -1, w->text.c_str(), &label, CLR_BLACK, CLR_PALEGRAY, DT_CENTER | DT_ERASERECT | DT_MNEMONIC);
    }
}

}  // namespace

MRESULT static_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return nullptr;
    switch (msg) {
        case WM_PAINT: {
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
            if ((w->style & kTypeMask) == SS_GROUPBOX) paint_group(hps, w);
            else paint_text(hps, w);
            WinEndPaint(hps);
            return nullptr;
        }
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core
