// The frame class: menu bar and accelerators from the module's resources,
// layout of the menu and the client (FID_CLIENT), and the messages a frame
// hands on to its client.
#include <map>
#include <utility>

#include "core.h"

namespace pm::core {
namespace {

using ResKey = std::pair<HMODULE, USHORT>;

// Registered menus by module and id. The map is built on first use, so registration does not
// depend on the order in which static objects are initialised.
std::map<ResKey, std::vector<MENUITEMDEF>>& menus() {
    static std::map<ResKey, std::vector<MENUITEMDEF>> m;
    return m;
}

std::map<ResKey, std::vector<ACCEL>>& accel_tables() {
    static std::map<ResKey, std::vector<ACCEL>> m;
    return m;
}

// Icons are stored already converted to the backend's form, so WM_CREATE can hand them over as
// they are.
std::map<ResKey, backend::Icon>& icons() {
    static std::map<ResKey, backend::Icon> m;
    return m;
}

// State of one frame. The accelerators are a copy, so registering the table again later does not
// alter frames that already exist.
struct FrameData final : WindowData {
    ULONG flags = 0;
    std::vector<ACCEL> accels;
};

// Also serves as the test for a frame: the result is null for a null window, for one without data,
// and for one whose data belongs to another class.
FrameData* frame_data(const Window* w) { return w != nullptr ? dynamic_cast<FrameData*>(w->data.get()) : nullptr; }

// Places the menu along the top and gives the client the rest. Window y runs upwards from the
// bottom edge: with a height of 300 and a menu bar of 20, the menu goes to y 280 and the client
// fills 0 to 280.
void layout(HWND hwnd) {
    Window* w = find(hwnd);
    if (w == nullptr) return;
    int top = w->cy;
    const HWND menu = WinWindowFromID(hwnd, FID_MENU);
    if (menu != NULLHANDLE) {
        // A frame lower than the menu bar gives the menu its whole height, so the menu's y never
        // becomes negative and the client gets height 0.
        const int mh = std::min(menu_bar_height(), w->cy);
        WinSetWindowPos(menu, NULLHANDLE, 0, static_cast<SHORT>(w->cy - mh), static_cast<SHORT>(w->cx),
                        static_cast<SHORT>(mh), SWP_MOVE | SWP_SIZE);
        top -= mh;
    }
    const HWND client = WinWindowFromID(hwnd, FID_CLIENT);
    // The frame shows its client whatever style it was created with, as PM does.
    if (client != NULLHANDLE)
        WinSetWindowPos(client, NULLHANDLE, 0, 0, static_cast<SHORT>(w->cx), static_cast<SHORT>(std::max(top, 0)),
                        SWP_MOVE | SWP_SIZE | SWP_SHOW);
}

// Delivers the message at once and returns the client's answer, or null when the frame has no
// client.
MRESULT to_client(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* client = find(WinWindowFromID(hwnd, FID_CLIENT));
    return client != nullptr ? send(client, msg, mp1, mp2) : nullptr;
}

}  // namespace

// Returns null for an unregistered id. The pointer refers to the stored list itself, whose
// contents change if the same module and id are registered again.
const std::vector<MENUITEMDEF>* menu_resource(HMODULE hmod, USHORT id) {
    auto it = menus().find({hmod, id});
    return it == menus().end() ? nullptr : &it->second;
}

const std::vector<ACCEL>* accel_resource(HMODULE hmod, USHORT id) {
    auto it = accel_tables().find({hmod, id});
    return it == accel_tables().end() ? nullptr : &it->second;
}

// An empty table is reported as null too, so a caller needs only one test for "no accelerators".
const std::vector<ACCEL>* frame_accels(const Window* frame) {
    FrameData* d = frame_data(frame);
    return d != nullptr && !d->accels.empty() ? &d->accels : nullptr;
}

// The class test comes first because a window of another class may have a child that happens to
// use the id FID_MENU.
HWND frame_menu(const Window* frame) {
    if (frame_data(frame) == nullptr) return NULLHANDLE;
    return WinWindowFromID(frame->handle, FID_MENU);
}

MRESULT frame_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return nullptr;
    switch (msg) {
        case WM_CREATE: {
            // The data is attached to the window before the menu is created, so frame_data already
            // recognises this window as a frame while its child is being made. Returning TRUE from
            // WM_CREATE refuses the window.
            auto data = std::make_unique<FrameData>();
            const auto* fcd = static_cast<const FRAMECDATA*>(mp1);
            if (fcd != nullptr) data->flags = fcd->flCreateFlags;
            FrameData* d = data.get();
            w->data = std::move(data);
            // A frame never paints over its menu and client.
            w->style |= WS_CLIPCHILDREN;
            // The shell's place applies only when the creator gave no size at all; an explicit
            // size wins over the flag.
            if ((d->flags & FCF_SHELLPOSITION) && w->cx == 0 && w->cy == 0) {
                // The shell's place for a new main window: three quarters of the
                // screen's size, cascaded from the last window the shell placed.
                const int sw = core()->desktop.cx, sh = core()->desktop.cy;
                // A 1920 by 1080 screen gives 1440 by 810. The backend may then change the
                // rectangle, so the fields below are taken from it afterwards.
                backend::Rect place{0, 0, sw * 3 / 4, sh * 3 / 4};
                core()->backend->shell_position(place);
                w->cx = place.cx;
                w->cy = place.cy;
                w->x = place.x;
                // Turns the backend's top-down y into the window's bottom-up y: on a screen 1080
                // high, top 100 and height 810 give 1080 - 910 = 170.
                w->y = sh - (place.y + place.cy);
                if (w->surface != 0) core()->backend->move_surface(w->surface, place);
            }
            if (d->flags & FCF_MENU) {
                const auto* items = fcd != nullptr ? menu_resource(fcd->hmodResources, fcd->idResources) : nullptr;
                if (items == nullptr) {
                    set_error(PMERR_RESOURCE_NOT_FOUND);
                    return MRFROMSHORT(TRUE);
                }
                // The menu is created without a size; layout gives it its place later. The item
                // list travels as control data, and the cast is there only because that parameter
                // is not const.
                if (WinCreateWindow(hwnd, WC_MENU, "", WS_VISIBLE, 0, 0, 0, 0, hwnd, HWND_TOP, FID_MENU,
                                    const_cast<std::vector<MENUITEMDEF>*>(items), nullptr) == NULLHANDLE)
                    return MRFROMSHORT(TRUE);
            }
            // Unlike a missing menu or accelerator table, an icon that is not registered does not
            // stop the creation.
            if ((d->flags & FCF_ICON) && fcd != nullptr && w->surface != 0) {
                auto it = icons().find({fcd->hmodResources, fcd->idResources});
                if (it != icons().end()) core()->backend->set_icon(w->surface, it->second);
            }
            if (d->flags & FCF_ACCELTABLE) {
                const auto* table = fcd != nullptr ? accel_resource(fcd->hmodResources, fcd->idResources) : nullptr;
                if (table == nullptr) {
                    set_error(PMERR_RESOURCE_NOT_FOUND);
                    return MRFROMSHORT(TRUE);
                }
                d->accels = *table;
            }
            return nullptr;
        }
        case WM_SIZE: layout(hwnd); return nullptr;
        // Layout runs again here because a client created after the frame's last WM_SIZE has not
        // been placed yet. The frame becomes active only if no living window is active, so showing
        // a second one does not take over.
        case WM_SHOW:
            if (SHORT1FROMMP(mp1)) {
                layout(hwnd);
                if (core()->active == NULLHANDLE || find(core()->active) == nullptr) activate_frame(w);
            }
            return nullptr;
        // On deactivation the focus window is remembered, but only if it lies within this frame;
        // otherwise the earlier value stays.
        case WM_ACTIVATE:
            if (!SHORT1FROMMP(mp1)) {
                Window* f = find(core()->focus);
                if (f != nullptr && top_level_of(f) == w) w->focus_save = f->handle;
            }
            return nullptr;
        case WM_PAINT: {
            RECTL r;
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
            WinFillRect(hps, &r, CLR_PALEGRAY);
            WinEndPaint(hps);
            return nullptr;
        }
        // With a client, closing is the client's decision. Without one nobody could answer, so the
        // frame itself posts WM_QUIT.
        case WM_CLOSE:
            if (WinWindowFromID(hwnd, FID_CLIENT) != NULLHANDLE) return to_client(hwnd, msg, mp1, mp2);
            WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
            return nullptr;
        case WM_COMMAND:
        case WM_SYSCOMMAND:
        case WM_HELP:
        case WM_CONTROL:
        case WM_SAVEAPPLICATION:
        case WM_DRAWITEM:
        case WM_MEASUREITEM: return to_client(hwnd, msg, mp1, mp2);
        // Key messages that reach the frame end here and are not passed to the client.
        case WM_CHAR: return nullptr;
        default:
            // Messages of the application (WM_USER and above) go to the client.
            if (msg >= WM_USER) return to_client(hwnd, msg, mp1, mp2);
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core

// Copies the array, so the caller may discard it afterwards. Registering the same module and id
// again replaces the list. Empty lists and more than 4096 items are refused.
BOOL WinRegisterMenuResource(HMODULE hmod, USHORT idRes, const MENUITEMDEF* items, ULONG count) {
    if (items == nullptr || count == 0 || count > 0x1000) return pm::core::fail(PMERR_INVALID_PARAMETER);
    pm::core::menus()[{hmod, idRes}] = std::vector<MENUITEMDEF>(items, items + count);
    return TRUE;
}

// Combines the two one-bit masks into one value per pel, row by row in the order of the masks, and
// replaces any icon registered under the same key.
BOOL WinRegisterIconResource(HMODULE hmod, USHORT idRes, const ICONDEF* icon) {
    constexpr USHORT kMaxSide = 256;
    if (icon == nullptr || icon->cx == 0 || icon->cy == 0 || icon->cx > kMaxSide || icon->cy > kMaxSide ||
        icon->andMask == nullptr || icon->xorMask == nullptr)
        return pm::core::fail(PMERR_INVALID_PARAMETER);
    pm::backend::Icon out;
    out.width = icon->cx;
    out.height = icon->cy;
    // Each mask row is rounded up to whole bytes: 32 pels take 4 bytes, 33 take 5.
    const int stride = (icon->cx + 7) / 8;
    for (int y = 0; y < icon->cy; ++y) {
        for (int x = 0; x < icon->cx; ++x) {
            const int at = y * stride + x / 8;
            // The leftmost pel is the highest bit: x = 10 is read from byte 1 of the row with bit
            // 0x20.
            const int bit = 0x80 >> (x % 8);
            const bool and_bit = (icon->andMask[at] & bit) != 0, xor_bit = (icon->xorMask[at] & bit) != 0;
            // AND 1 / XOR 1 inverts the screen, which an X icon cannot: black.
            out.pels.push_back(and_bit && !xor_bit   ? pm::backend::Icon::Transparent
                               : !and_bit && xor_bit ? pm::backend::Icon::White
                                                     : pm::backend::Icon::Black);
        }
    }
    pm::core::icons()[{hmod, idRes}] = std::move(out);
    return TRUE;
}

// Frames copy the table while they are created, so it must be registered before a frame with
// FCF_ACCELTABLE is made.
BOOL WinRegisterAccelResource(HMODULE hmod, USHORT idRes, const ACCEL* accels, ULONG count) {
    if (accels == nullptr || count == 0 || count > 0x1000) return pm::core::fail(PMERR_INVALID_PARAMETER);
    pm::core::accel_tables()[{hmod, idRes}] = std::vector<ACCEL>(accels, accels + count);
    return TRUE;
}
