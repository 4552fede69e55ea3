// WinMessageBox: the buttons of the style, then the backend presents the box.
#include "core.h"

using namespace pm::core;

namespace {

using Request = pm::backend::MessageBoxRequest;

bool add_buttons(Request& req, USHORT style) {
    auto add = [&](const char* label, int result) { req.buttons.push_back({label, result}); };
    switch (style & MB_BUTTONMASK) {
        case MB_OK:
            add("OK", MBID_OK);
            req.escape_result = MBID_OK;
            break;
        case MB_OKCANCEL:
            add("OK", MBID_OK);
            add("Cancel", MBID_CANCEL);
            req.escape_result = MBID_CANCEL;
            break;
        case MB_RETRYCANCEL:
            add("Retry", MBID_RETRY);
            add("Cancel", MBID_CANCEL);
            req.escape_result = MBID_CANCEL;
            break;
        case MB_ABORTRETRYIGNORE:
            add("Abort", MBID_ABORT);
            add("Retry", MBID_RETRY);
            add("Ignore", MBID_IGNORE);
            break;
        case MB_YESNO:
            add("Yes", MBID_YES);
            add("No", MBID_NO);
            break;
        case MB_YESNOCANCEL:
            add("Yes", MBID_YES);
            add("No", MBID_NO);
            add("Cancel", MBID_CANCEL);
            req.escape_result = MBID_CANCEL;
            break;
        case MB_CANCEL:
            add("Cancel", MBID_CANCEL);
            req.escape_result = MBID_CANCEL;
            break;
        case MB_ENTER:
            add("Enter", MBID_ENTER);
            req.escape_result = MBID_ENTER;
            break;
        case MB_ENTERCANCEL:
            add("Enter", MBID_ENTER);
            add("Cancel", MBID_CANCEL);
            req.escape_result = MBID_CANCEL;
            break;
        default: return false;
    }
    if (style & MB_HELP) add("Help", MBID_HELP);
    const int def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
    req.default_button = def < static_cast<int>(req.buttons.size()) ? def : 0;
    return true;
}

// Input the loop of a message box refuses: all of it while a system-modal box
// is up, else what goes to a disabled top-level window (the box's owner, or
// the owner of a dialog that is running below the box).
bool refused(const QMSG& q, bool system_modal) {
    const bool input =
        q.msg == WM_CHAR || q.msg == WM_CLOSE || q.msg == WM_MOUSEWHEEL ||
        (q.msg >= WM_MOUSEMOVE && q.msg <= WM_BUTTON3UP) ||
        (q.msg == WM_COMMAND && (SHORT1FROMMP(q.mp2) == CMDSRC_MENU || SHORT1FROMMP(q.mp2) == CMDSRC_ACCELERATOR));
    if (!input) return false;
    if (system_modal) return true;
    Window* top = top_level_of(find(q.hwnd));
    return top != nullptr && (top->style & WS_DISABLED) != 0;
}

bool is_button_down(USHORT msg) { return msg == WM_BUTTON1DOWN || msg == WM_BUTTON2DOWN || msg == WM_BUTTON3DOWN; }

}  // namespace

// The box is modal to its owner only: while it is up the loop goes on, so
// every window keeps painting and posted messages (the reader's lines) keep
// arriving; the owner's frame is disabled and its input refused, as PM does.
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
    // A drag in progress ends: its button-up would go to the box.
    c->capture = NULLHANDLE;
    const pm::backend::SurfaceId box = c->display_lost ? 0 : c->backend->open_message_box(req);
    if (box == 0) return fail(PMERR_NO_DISPLAY), MBID_ERROR;

    const HWND owner_frame = top != nullptr ? top->handle : NULLHANDLE;
    const bool disable_owner = top != nullptr && !(top->style & WS_DISABLED);
    if (disable_owner) WinEnableWindow(owner_frame, FALSE);
    if (req.system_modal) ++c->system_modal_boxes;
    bool quit = false;
    int answer = 0;
    QMSG q;
    while ((answer = c->backend->message_box_answer(box)) == 0) {
        if (!WinGetMsg(c->hab, &q, NULLHANDLE, 0, 0)) {
            quit = true;
            break;
        }
        if (refused(q, c->system_modal_boxes > 0)) {
            // A click on a window that takes no input brings the box forward.
            if (is_button_down(q.msg)) c->backend->raise_surface(box);
            continue;
        }
        WinDispatchMsg(c->hab, &q);
    }
    c->backend->close_message_box(box);
    if (req.system_modal) --c->system_modal_boxes;
    if (disable_owner && find(owner_frame) != nullptr) WinEnableWindow(owner_frame, TRUE);
    if (quit) WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    if (answer <= 0) return fail(PMERR_NO_DISPLAY), MBID_ERROR;
    return static_cast<USHORT>(answer);
}
