// Test control of the headless backend (pm/headless.h).
#include "core.h"
#include "headless_state.h"

namespace pm::headless {
namespace {

using pm::backend::Event;
using pm::headless_detail::state;

// Appends under the mutex because wait_event may be blocked on the same queue in another thread.
// The signal comes after the lock is released, so the woken thread does not run straight into a
// mutex that is still held.
void push(const Event& ev) {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.input.push_back(ev);
    }
    s.cv.notify_one();
}

// Gives null before the core exists, for an unknown handle and for a window without a surface of
// its own. Callers take null to mean there is nothing to drive or inspect.
pm::core::Window* top_window(HWND frame) {
    pm::core::Window* w = pm::core::core() != nullptr ? pm::core::find(frame) : nullptr;
    return w != nullptr && w->surface != 0 ? w : nullptr;
}

unsigned backend_modifiers(USHORT kc) {
    unsigned m = 0;
    if (kc & KC_SHIFT) m |= pm::backend::kModShift;
    if (kc & KC_CTRL) m |= pm::backend::kModCtrl;
    if (kc & KC_ALT) m |= pm::backend::kModAlt;
    return m;
}

// Unlike the mouse functions, this queues the event even when the frame has no surface. key_event
// goes by the active frame first and looks at the surface only when there is none.
void key(HWND frame, USHORT vkey, char ch, USHORT mods, bool up) {
    Event ev;
    ev.kind = Event::Kind::Key;
    if (auto* w = top_window(frame)) ev.surface = w->surface;
    ev.vkey = vkey;
    // Going through unsigned char keeps a character above 127 positive where char is signed: 0xE4
    // arrives as 228.
    ev.ch = static_cast<unsigned char>(ch);
    ev.modifiers = backend_modifiers(mods);
    ev.key_up = up;
    push(ev);
}

}  // namespace

void use(bool enable) { state().requested = enable; }
void log_boxes_to(int fd) { state().box_log_fd = fd; }
bool active() { return state().active; }

// The reference is to the live list, which later painting extends and clear_drawing empties; copy
// it to keep a snapshot.
const std::vector<DrawOp>& drawing() { return state().drawing; }
void clear_drawing() { state().drawing.clear(); }

// Answers are used up in order, one for each box opened, so they must be queued before the box
// comes up. A box that finds none gets MBID_ERROR at once.
void answer_next_box(USHORT mbid) { state().answers.push_back({mbid, false}); }
void answer_next_box_later(USHORT mbid) { state().answers.push_back({mbid, true}); }
const std::vector<std::string>& copied_texts() { return state().copied; }
const std::vector<BoxRecord>& boxes() { return state().boxes; }
void clear_boxes() { state().boxes.clear(); }
const std::vector<Beep>& beeps() { return state().beeps; }

void push_key(HWND frame, USHORT vkey, char ch, USHORT mods) { key(frame, vkey, ch, mods, false); }
void push_key_release(HWND frame, USHORT vkey, char ch, USHORT mods) { key(frame, vkey, ch, mods, true); }

void push_mouse(HWND frame, LONG x, LONG y, int button, bool pressed, USHORT mods) {
    auto* w = top_window(frame);
    if (w == nullptr) return;
    Event ev;
    ev.kind = button == 0 ? Event::Kind::MouseMove : Event::Kind::MouseButton;
    ev.surface = w->surface;
    ev.x = x;
    // Window coordinates count up from the bottom, event coordinates down from the top. With cy
    // 100, y 0 becomes 99, and mouse_event turns 99 back into 0.
    ev.y = w->cy - 1 - y;
    ev.button = button;
    ev.pressed = pressed;
    ev.modifiers = backend_modifiers(mods);
    push(ev);
}

void push_close(HWND frame) {
    auto* w = top_window(frame);
    if (w == nullptr) return;
    Event ev;
    ev.kind = Event::Kind::Close;
    ev.surface = w->surface;
    push(ev);
}

void push_resize(HWND frame, LONG cx, LONG cy) {
    auto* w = top_window(frame);
    if (w == nullptr) return;
    Event ev;
    ev.kind = Event::Kind::Configure;
    ev.surface = w->surface;
    const int sh = pm::core::core()->desktop.cy;
    // Keeps the lower left corner in place. On a desktop 768 high, a window at y 100 resized to cy
    // 200 gives a top of 468, from which configure_event gets 768 - (468 + 200) = 100 again. The
    // window itself changes only when the event is handled.
    ev.rect = pm::backend::Rect{w->x, sh - (w->y + cy), cx, cy};
    push(ev);
}

void push_expose(HWND frame, const RECTL& r) {
    auto* w = top_window(frame);
    if (w == nullptr) return;
    Event ev;
    ev.kind = Event::Kind::Expose;
    ev.surface = w->surface;
    // The top edge is exclusive here, so there is no -1 as there is for a mouse point. With cy
    // 100, yTop 100 and yBottom 80 give y 0 and height 20.
    ev.rect = pm::backend::Rect{r.xLeft, w->cy - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom};
    push(ev);
}

void push_display_lost() {
    Event ev;
    ev.kind = Event::Kind::DisplayLost;
    push(ev);
}

std::string surface_title(HWND frame) {
    auto* w = top_window(frame);
    if (w == nullptr) return {};
    auto it = state().surfaces.find(w->surface);
    return it != state().surfaces.end() ? it->second.first : std::string();
}

bool surface_shown(HWND frame) {
    auto* w = top_window(frame);
    if (w == nullptr) return false;
    auto it = state().surfaces.find(w->surface);
    return it != state().surfaces.end() && it->second.second;
}

// Rows come out in the order the pels are stored, one character for each pel; anything neither
// black nor white becomes a dot.
std::vector<std::string> surface_icon(HWND frame) {
    auto* w = top_window(frame);
    if (w == nullptr) return {};
    auto it = state().icons.find(w->surface);
    if (it == state().icons.end()) return {};
    const pm::backend::Icon& icon = it->second;
    std::vector<std::string> rows;
    for (int y = 0; y < icon.height; ++y) {
        std::string row;
        for (int x = 0; x < icon.width; ++x) {
            const unsigned char pel = icon.pels[static_cast<std::size_t>(y * icon.width + x)];
            row.push_back(pel == pm::backend::Icon::Black ? '#' : pel == pm::backend::Icon::White ? 'o' : '.');
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void fail_font_loads(bool fail) { state().fail_fonts = fail; }

// The backend builds its font table once, in its constructor, so a font added later shows up only
// in the next backend.
void add_font(const std::string& face, int points, int res, bool fixed) {
    state().extra_fonts.push_back({face, points, res, fixed});
}
void fail_surface_creation(bool fail) { state().fail_surfaces = fail; }

// Leaves requested, active, box_log_fd, surfaces and icons alone; the surface and icon maps mirror
// what a running backend still holds.
void reset() {
    auto& s = state();
    s.drawing.clear();
    s.boxes.clear();
    s.answers.clear();
    s.beeps.clear();
    s.fail_fonts = false;
    s.fail_surfaces = false;
    s.extra_fonts.clear();
    s.copied.clear();
    s.last_shell_position.reset();
    std::lock_guard lock(s.mutex);
    s.input.clear();
    s.woken = false;
}

}  // namespace pm::headless
