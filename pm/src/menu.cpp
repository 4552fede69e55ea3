// The menu bar of a frame and its pull-downs: built from a menu table,
// drawn with mnemonics and accelerator texts, worked with mouse and keys,
// reporting a choice as WM_COMMAND to the frame.
#include <algorithm>
#include <cctype>

#include "core.h"

namespace pm::core {
namespace {

constexpr int kBarPad = 8;       // space left and right of a bar item's text
constexpr int kItemPad = 2;      // extra height of a pull-down item
constexpr int kPullMargin = 12;  // left and right margin inside a pull-down
constexpr int kAccelGap = 24;    // space between item text and accelerator text

// The tree is one level deep: menu_proc hangs pull-down entries in the sub of a bar item, and
// parse leaves sub empty. x and cx are filled by layout_bar and stay 0 in pull-down entries.
struct Item {
    USHORT id = 0;
    std::string label;  // with "~" before the mnemonic letter
    std::string accel;  // text after "\t"
    char mnemonic = 0;  // lower case, 0 when none
    bool separator = false;
    std::vector<Item> sub;
    int x = 0, cx = 0;  // bar items: place in the bar
};

// selected indexes items and sub_selected indexes the sub of that item; both are -1 for none. open
// can be true while pulldown is NULLHANDLE, namely when the selected bar item has no sub entries.
struct MenuData final : WindowData {
    std::vector<Item> items;
    int selected = -1;
    bool open = false;
    int sub_selected = -1;
    HWND pulldown = NULLHANDLE;
};

// The menu is kept as a handle and looked up again for each message, so a pull-down holds no
// pointer into the menu's data.
struct PulldownData final : WindowData {
    HWND menu = NULLHANDLE;
};

// Null also covers a window whose data is not set yet or is of another type, so callers test the
// result before use.
MenuData* menu_data(HWND menu) {
    Window* w = find(menu);
    return w != nullptr ? dynamic_cast<MenuData*>(w->data.get()) : nullptr;
}

Item parse(const MENUITEMDEF& def) {
    Item it;
    it.id = def.id;
    if (def.text == nullptr) {
        it.separator = true;
        return it;
    }
    std::string text = def.text;
    // The accelerator is cut off before the mnemonic is sought, so a "~" after the tab cannot
    // become one. "~Open\tCtrl+O" gives label "~Open", accel "Ctrl+O" and mnemonic 'o'. A "~" at
    // the very end gives no mnemonic.
    const auto tab = text.find('\t');
    if (tab != std::string::npos) {
        it.accel = text.substr(tab + 1);
        text.resize(tab);
    }
    it.label = text;
    const auto tilde = text.find('~');
    if (tilde != std::string::npos && tilde + 1 < text.size())
        it.mnemonic = static_cast<char>(std::tolower(static_cast<unsigned char>(text[tilde + 1])));
    return it;
}

// For measuring only: the stored label keeps its "~", which the DT_MNEMONIC drawing needs.
std::string without_tilde(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '~') out.push_back(c);
    return out;
}

int text_width(const std::string& s) {
    auto& be = *core()->backend;
    return be.text_width(be.system_font_id(), without_tilde(s));
}

int item_height() { return system_font_height() + kItemPad * 2; }

// Items lie edge to edge, so the hit test in menu_proc finds no gaps. Text widths of 30 and 40
// give x 0, cx 46 and then x 46, cx 56.
void layout_bar(MenuData& d) {
    int x = 0;
    for (Item& it : d.items) {
        it.x = x;
        it.cx = text_width(it.label) + 2 * kBarPad;
        x += it.cx;
    }
}

void close_pulldown(MenuData& d) {
    if (d.pulldown != NULLHANDLE) {
        const HWND p = d.pulldown;
        // The handle is cleared before the window is destroyed, so code that runs during the
        // destruction does not find a dying pull-down here. selected is left alone, which keeps
        // the bar item highlighted.
        d.pulldown = NULLHANDLE;
        WinDestroyWindow(p);
    }
    d.open = false;
    d.sub_selected = -1;
}

// Tries each index once, starting at from and wrapping at both ends; -1 when the list is empty or
// holds separators only. The second modulo repairs negative values: with n = 3, from = -1 gives
// (-1 + 3) % 3 = 2.
int first_selectable(const std::vector<Item>& v, int from, int step) {
    const int n = static_cast<int>(v.size());
    for (int k = 0; k < n; ++k) {
        const int i = ((from + step * k) % n + n) % n;
        if (!v[static_cast<std::size_t>(i)].separator) return i;
    }
    return -1;
}

// Shows the pull-down of d.selected, which the caller sets first. Closing the old one at the start
// lets the same call switch from one bar item to the next.
void open_pulldown(HWND menu, MenuData& d) {
    close_pulldown(d);
    if (d.selected < 0) return;
    const Item& top = d.items[static_cast<std::size_t>(d.selected)];
    // Set before the test for an empty sub, so a plain bar item counts as open too: Left and Right
    // go on opening its neighbours, and Enter reaches choose_selected_sub, which picks the bar
    // item itself.
    d.open = true;
    if (top.sub.empty()) return;
    Window* mw = find(menu);
    Window* frame = find(mw->parent);
    int label_w = 0, accel_w = 0;
    for (const Item& s : top.sub) {
        label_w = std::max(label_w, text_width(s.label));
        accel_w = std::max(accel_w, text_width(s.accel));
    }
    // The accelerator column takes room only if some entry has one. Label width 80 and accelerator
    // width 40 give 24 + 80 + 24 + 40 = 168; without accelerators it is 104.
    const int cx = kPullMargin * 2 + label_w + (accel_w > 0 ? kAccelGap + accel_w : 0);
    // The extra 4 is 2 above the first item and 2 below the last; painting and item_at_y count
    // from cy - 2 accordingly.
    const int cy = static_cast<int>(top.sub.size()) * item_height() + 4;
    const int x = mw->x + top.x;
    // y grows upward, so subtracting the height puts the top of the pull-down against the lower
    // edge of the bar.
    const int y = mw->y - cy;
    d.sub_selected = first_selectable(top.sub, 0, 1);
    auto pd = std::make_unique<PulldownData>();
    pd->menu = menu;
    // The frame is the parent, so the pull-down can extend beyond the bar, while the menu is its
    // owner. The released PulldownData travels as the creation parameter and pulldown_proc takes
    // it over in WM_CREATE.
    d.pulldown = WinCreateWindow(frame->handle, kPulldownClass, "", WS_VISIBLE | WS_CLIPSIBLINGS, static_cast<SHORT>(x),
                                 static_cast<SHORT>(y), static_cast<SHORT>(cx), static_cast<SHORT>(cy), menu, HWND_TOP,
                                 0, pd.release(), nullptr);
}

// The command is posted, not sent, so the owner handles it from its message loop after the menu
// has closed.
void choose(HWND menu, USHORT id) {
    Window* mw = find(menu);
    const HWND owner = mw != nullptr ? mw->owner : NULLHANDLE;
    menu_close(menu);
    if (owner != NULLHANDLE) WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

void choose_selected_sub(HWND menu, MenuData& d) {
    if (d.selected < 0) return;
    const Item& top = d.items[static_cast<std::size_t>(d.selected)];
    if (top.sub.empty()) {
        choose(menu, top.id);
        return;
    }
    // No entry is selected when the pull-down holds separators only; Enter then does nothing.
    if (d.sub_selected < 0) return;
    choose(menu, top.sub[static_cast<std::size_t>(d.sub_selected)].id);
}

int item_at_y(const std::vector<Item>& sub, int cy, int y) {
    const int from_top = cy - 2 - y;
    // Tested before dividing, because -1 / height truncates to 0 and would hit the first item.
    // With three items of height 20, cy is 64: y = 41 gives 21 / 20 = item 1, and y = 1 gives 3,
    // which is past the end.
    if (from_top < 0) return -1;
    const int i = from_top / item_height();
    return i < static_cast<int>(sub.size()) ? i : -1;
}

}  // namespace

int system_font_height() {
    const auto& f = core()->backend->system_font();
    return f.ascent + f.descent;
}

int menu_bar_height() { return system_font_height() + 6; }

void menu_enter(HWND menu, int top_index, bool open) {
    MenuData* d = menu_data(menu);
    // An empty menu must be turned away here, as std::clamp needs an upper bound not below the
    // lower one.
    if (d == nullptr || d->items.empty()) return;
    core()->menu_capture = menu;
    d->selected = std::clamp(top_index, 0, static_cast<int>(d->items.size()) - 1);
    if (open) open_pulldown(menu, *d);
    invalidate_window(find(menu), nullptr, false);
}

void menu_close(HWND menu) {
    MenuData* d = menu_data(menu);
    // Done before the null test, so the capture is released even when the menu's data can no
    // longer be found.
    if (core()->menu_capture == menu) core()->menu_capture = NULLHANDLE;
    if (d == nullptr) return;
    close_pulldown(*d);
    d->selected = -1;
    invalidate_window(find(menu), nullptr, false);
}

bool menu_mnemonic(HWND menu, char ch) {
    MenuData* d = menu_data(menu);
    if (d == nullptr) return false;
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::size_t i = 0; i < d->items.size(); ++i) {
        // Items without a mnemonic store 0, so a zero character must not match. The first item
        // with the letter wins.
        if (d->items[i].mnemonic == lc && lc != 0) {
            if (d->items[i].sub.empty()) {
                choose(menu, d->items[i].id);
            } else {
                menu_enter(menu, static_cast<int>(i), true);
            }
            return true;
        }
    }
    return false;
}

// Apart from a menu without data, the result is true even for keys that do nothing, so the menu
// swallows them.
bool menu_key(HWND menu, USHORT, USHORT ch, USHORT vkey) {
    MenuData* d = menu_data(menu);
    if (d == nullptr) return false;
    const int n = static_cast<int>(d->items.size());
    auto redraw = [&] {
        invalidate_window(find(menu), nullptr, false);
        // The handle is read at the time of the call, since open_pulldown may have replaced the
        // window just before.
        if (Window* p = find(d->pulldown)) invalidate_window(p, nullptr, false);
    };
    switch (vkey) {
        case VK_ESC:
            // Esc works in two steps: the first closes the pull-down and keeps the bar item
            // selected, the next leaves the menu.
            if (d->open) {
                close_pulldown(*d);
                redraw();
            } else {
                menu_close(menu);
            }
            return true;
        case VK_F10: menu_close(menu); return true;
        case VK_LEFT:
        case VK_RIGHT: {
            // Wraps at both ends: with four items, Left from 0 gives (-1 + 4) % 4 = 3.
            d->selected = ((d->selected + (vkey == VK_LEFT ? -1 : 1)) % n + n) % n;
            if (d->open) open_pulldown(menu, *d);
            redraw();
            return true;
        }
        case VK_UP:
        case VK_DOWN:
            if (!d->open) {
                open_pulldown(menu, *d);
            } else if (d->selected >= 0) {
                // The search starts one past the current entry and goes on in the same direction,
                // so separators are skipped. With four entries and a separator at 2, Down from 1
                // lands on 3, and Up from 0 wraps to 3.
                const auto& sub = d->items[static_cast<std::size_t>(d->selected)].sub;
                if (!sub.empty())
                    d->sub_selected =
                        first_selectable(sub, d->sub_selected + (vkey == VK_UP ? -1 : 1), vkey == VK_UP ? -1 : 1);
            }
            redraw();
            return true;
        case VK_ENTER:
        case VK_NEWLINE:
            if (!d->open) {
                if (d->selected >= 0 && d->items[static_cast<std::size_t>(d->selected)].sub.empty())
                    choose(menu, d->items[static_cast<std::size_t>(d->selected)].id);
                else open_pulldown(menu, *d);
                redraw();
            } else {
                choose_selected_sub(menu, *d);
            }
            return true;
        default: break;
    }
    if (ch == 0) return true;
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!d->open) {
        menu_mnemonic(menu, static_cast<char>(ch));
        return true;
    }
    // While open, letters are matched against the pull-down's entries alone, not against the bar.
    const auto& sub = d->items[static_cast<std::size_t>(d->selected)].sub;
    for (const Item& s : sub) {
        if (!s.separator && s.mnemonic == lc) {
            choose(menu, s.id);
            return true;
        }
    }
    return true;
}

MRESULT menu_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return nullptr;
    switch (msg) {
        case WM_CREATE: {
            auto data = std::make_unique<MenuData>();
            if (const auto* defs = static_cast<const std::vector<MENUITEMDEF>*>(mp1)) {
                for (const MENUITEMDEF& def : *defs) {
                    // Any level other than 0 goes under the latest bar item, so deeper levels are
                    // flattened into one pull-down. A table that starts with such an entry gets it
                    // as a bar item, there being nothing to hang it under.
                    if (def.level == 0 || data->items.empty()) data->items.push_back(parse(def));
                    else data->items.back().sub.push_back(parse(def));
                }
            }
            layout_bar(*data);
            w->data = std::move(data);
            return nullptr;
        }
        case WM_PAINT: {
            MenuData* d = menu_data(hwnd);
            RECTL r;
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
            RECTL all{0, 0, w->cx, w->cy};
            WinFillRect(hps, &all, CLR_PALEGRAY);
            RECTL line{0, 0, w->cx, 1};
            WinFillRect(hps, &line, CLR_DARKGRAY);
            for (std::size_t i = 0; d != nullptr && i < d->items.size(); ++i) {
                const Item& it = d->items[i];
                RECTL box{it.x, 1, it.x + it.cx, w->cy};
                const bool sel = static_cast<int>(i) == d->selected;
                if (sel) WinFillRect(hps, &box, CLR_DARKBLUE);
                WinDrawText(hps, -1, it.label.c_str(), &box, sel ? CLR_WHITE : CLR_BLACK, CLR_PALEGRAY,
                            DT_CENTER | DT_VCENTER | DT_MNEMONIC);
            }
            WinEndPaint(hps);
            return nullptr;
        }
        case WM_BUTTON1DOWN: {
            MenuData* d = menu_data(hwnd);
            const int x = static_cast<SHORT>(SHORT1FROMMP(mp1));
            for (std::size_t i = 0; d != nullptr && i < d->items.size(); ++i) {
                const Item& it = d->items[i];
                if (x >= it.x && x < it.x + it.cx) {
                    // A click on the item that is already open closes the menu; on another item it
                    // switches the pull-down or posts the command.
                    if (core()->menu_capture == hwnd && d->open && d->selected == static_cast<int>(i)) menu_close(hwnd);
                    else if (it.sub.empty()) choose(hwnd, it.id);
                    else menu_enter(hwnd, static_cast<int>(i), true);
                    return MRFROMSHORT(TRUE);
                }
            }
            if (core()->menu_capture == hwnd) menu_close(hwnd);
            return MRFROMSHORT(TRUE);
        }
        case WM_CHAR:
            return MRFROMSHORT(menu_key(hwnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)) ? TRUE : FALSE);
        case WM_DESTROY:
            if (MenuData* d = menu_data(hwnd)) d->pulldown = NULLHANDLE;
            if (core()->menu_capture == hwnd) core()->menu_capture = NULLHANDLE;
            return nullptr;
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT pulldown_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return nullptr;
    auto* pd = dynamic_cast<PulldownData*>(w->data.get());
    MenuData* d = pd != nullptr ? menu_data(pd->menu) : nullptr;
    // Worked out anew for each message, as the selection can change; null while no bar item is
    // selected, and then painting draws no entries and mouse input is ignored.
    const std::vector<Item>* sub =
        d != nullptr && d->selected >= 0 ? &d->items[static_cast<std::size_t>(d->selected)].sub : nullptr;
    switch (msg) {
        case WM_CREATE: w->data.reset(static_cast<PulldownData*>(mp1)); return nullptr;
        case WM_PAINT: {
            RECTL r;
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
            RECTL all{0, 0, w->cx, w->cy};
            WinFillRect(hps, &all, CLR_DARKGRAY);
            RECTL inner{1, 1, w->cx - 1, w->cy - 1};
            WinFillRect(hps, &inner, CLR_PALEGRAY);
            const int ih = item_height();
            for (std::size_t i = 0; sub != nullptr && i < sub->size(); ++i) {
                const Item& it = (*sub)[i];
                // Rows are laid from the top down: with cy 64 and height 20, row 0 spans 42 to 62
                // and row 1 spans 22 to 42.
                const int top = w->cy - 2 - static_cast<int>(i) * ih;
                RECTL box{1, top - ih, w->cx - 1, top};
                if (it.separator) {
                    RECTL sep{4, top - ih / 2, w->cx - 4, top - ih / 2 + 1};
                    WinFillRect(hps, &sep, CLR_DARKGRAY);
                    continue;
                }
                const bool sel = static_cast<int>(i) == d->sub_selected;
                if (sel) WinFillRect(hps, &box, CLR_DARKBLUE);
                const LONG fg = sel ? CLR_WHITE : CLR_BLACK;
                // Label and accelerator share one rectangle, aligned left and right; the width
                // chosen in open_pulldown keeps them apart.
                RECTL text{kPullMargin, box.yBottom, w->cx - kPullMargin, box.yTop};
                WinDrawText(hps, -1, it.label.c_str(), &text, fg, CLR_PALEGRAY, DT_LEFT | DT_VCENTER | DT_MNEMONIC);
                if (!it.accel.empty())
                    WinDrawText(hps, -1, it.accel.c_str(), &text, fg, CLR_PALEGRAY, DT_RIGHT | DT_VCENTER);
            }
            WinEndPaint(hps);
            return nullptr;
        }
        case WM_MOUSEMOVE:
        case WM_BUTTON1DOWN:
        case WM_BUTTON1UP: {
            if (sub == nullptr) return nullptr;
            const int i = item_at_y(*sub, w->cy, static_cast<SHORT>(SHORT2FROMMP(mp1)));
            if (i < 0 || (*sub)[static_cast<std::size_t>(i)].separator) return nullptr;
            // Pressing or moving just highlights; the choice falls on release. choose destroys
            // this window, so w and pd must not be used after it.
            if (msg == WM_BUTTON1UP) {
                choose(pd->menu, (*sub)[static_cast<std::size_t>(i)].id);
            } else if (d->sub_selected != i) {
                d->sub_selected = i;
                invalidate_window(w, nullptr, false);
            }
            return MRFROMSHORT(TRUE);
        }
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core
