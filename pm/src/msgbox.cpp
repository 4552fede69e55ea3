// WinMessageBox: the buttons of the style, then the backend presents the box.
#include "core.h"

using namespace pm::core;

namespace {

using Request = pm::backend::MessageBoxRequest;

bool add_buttons(Request& req, USHORT style) {
    auto add = [&](const char* label, int result) { req.buttons.push_back({label, result}); };
    switch (style & MB_BUTTONMASK) {
    case MB_OK: add("OK", MBID_OK); req.escape_result = MBID_OK; break;
    case MB_OKCANCEL: add("OK", MBID_OK); add("Cancel", MBID_CANCEL); req.escape_result = MBID_CANCEL; break;
    case MB_RETRYCANCEL: add("Retry", MBID_RETRY); add("Cancel", MBID_CANCEL); req.escape_result = MBID_CANCEL; break;
    case MB_ABORTRETRYIGNORE:
        add("Abort", MBID_ABORT); add("Retry", MBID_RETRY); add("Ignore", MBID_IGNORE);
        break;
    case MB_YESNO: add("Yes", MBID_YES); add("No", MBID_NO); break;
    case MB_YESNOCANCEL:
        add("Yes", MBID_YES); add("No", MBID_NO); add("Cancel", MBID_CANCEL);
        req.escape_result = MBID_CANCEL;
        break;
    case MB_CANCEL: add("Cancel", MBID_CANCEL); req.escape_result = MBID_CANCEL; break;
    case MB_ENTER: add("Enter", MBID_ENTER); req.escape_result = MBID_ENTER; break;
    case MB_ENTERCANCEL: add("Enter", MBID_ENTER); add("Cancel", MBID_CANCEL); req.escape_result = MBID_CANCEL; break;
    default: return false;
    }
    if (style & MB_HELP) add("Help", MBID_HELP);
    const int def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
    req.default_button = def < static_cast<int>(req.buttons.size()) ? def : 0;
    return true;
}

}  // namespace

USHORT WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT, USHORT flStyle) {
    Core* c = core();
    if (c == nullptr) return fail(PMERR_NO_MSG_QUEUE), MBID_ERROR;
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD), MBID_ERROR;
    if (hwndParent != NULLHANDLE && find(hwndParent) == nullptr) return fail(PMERR_INVALID_HWND), MBID_ERROR;
    Window* owner = nullptr;
    if (hwndOwner != NULLHANDLE && hwndOwner != HWND_DESKTOP) {
        owner = find(hwndOwner);
        if (owner == nullptr) return fail(PMERR_INVALID_HWND), MBID_ERROR;
    }
    Request req;
    if (!add_buttons(req, flStyle)) return fail(PMERR_INVALID_FLAG), MBID_ERROR;
    Window* top = top_level_of(owner);
    req.owner = top != nullptr ? top->surface : 0;
    req.owner_window = hwndOwner;
    req.caption = pszCaption != nullptr ? pszCaption : "Error";
    req.text = pszText != nullptr ? pszText : "";
    req.system_modal = (flStyle & MB_SYSTEMMODAL) != 0;
    req.style = flStyle;
    if (c->menu_capture != NULLHANDLE) menu_close(c->menu_capture);
    const int answer = c->display_lost ? 0 : c->backend->message_box(req);
    if (answer <= 0) return fail(PMERR_NO_DISPLAY), MBID_ERROR;
    return static_cast<USHORT>(answer);
}
