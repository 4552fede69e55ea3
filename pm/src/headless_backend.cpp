// The headless backend: no display, a fixed font set, recorded drawing,
// scripted message-box answers and scripted input (see pm/headless.h).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "backend.h"
#include "cascade.h"
#include "draw_context.h"
#include "headless_state.h"

namespace pm::headless_detail {

// Built on first use, so the control functions can prepare answers, fonts or failures before a
// backend exists, and the records outlive the backend that made them.
State& state() {
    static State s;
    return s;
}

}  // namespace pm::headless_detail

namespace pm::backend {
namespace {

using pm::headless_detail::state;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kFontRes = 100;

// Derives all metrics from size and resolution by integer arithmetic, so layout comes out the same
// on every machine.
FontInfo bitmap_font(const char* face, int points, int res, bool fixed) {
    FontInfo f;
    f.face = face;
    f.native_name = std::string(face) + "-" + std::to_string(points) + "-" + std::to_string(res);
    f.point_tenths = points * 10;
    f.x_res = res;
    f.y_res = res;
    f.fixed_pitch = fixed;
    // Points to pels, rounded to nearest by adding half of 72: 10 points at 100 dpi give 1036 / 72
    // = 14, and 12 points give 17.
    const int em = (points * res + 36) / 72;
    f.em_height = em;
    // For an em of 14 the ascent is 12 and the descent 3. Both use the same em / 5, so the
    // internal leading comes to 1 at any size.
    f.ascent = em - em / 5;
    f.descent = em / 5 + 1;
    f.internal_leading = f.ascent + f.descent - em;
    f.external_leading = 0;
    // An em of 14 gives 7 for a fixed font and 5 for a proportional one; text_width measures with
    // this number alone.
    f.ave_char_width = fixed ? em / 2 : em * 2 / 5;
    f.max_char_width = fixed ? f.ave_char_width : em;
    f.x_height = em / 2;
    return f;
}

std::vector<FontInfo> font_table() {
    std::vector<FontInfo> fonts;
    // Must stay first: the constructor loads the front entry as the system font, and system_font
    // returns it.
    fonts.push_back(bitmap_font("System", 10, kFontRes, false));
    for (int p : {8, 10, 12}) fonts.push_back(bitmap_font("Courier", p, kFontRes, true));
    // The same face and size at a second resolution, with an em of 10 instead of 14, so that a
    // choice by resolution has something to choose from.
    fonts.push_back(bitmap_font("Courier", 10, 75, true));
    for (int p : {8, 10, 12}) fonts.push_back(bitmap_font("Helv", p, kFontRes, false));
    for (int p : {10, 14}) fonts.push_back(bitmap_font("Tms Rmn", p, kFontRes, false));
    FontInfo outline = bitmap_font("Courier Outline", 12, kFontRes, true);
    outline.native_name = "Courier Outline";
    // Zero size and resolutions mark a font not tied to one size. The pel metrics stay those
    // computed for 12 points, an em of 17.
    outline.point_tenths = 0;
    outline.x_res = 0;
    outline.y_res = 0;
    outline.outline = true;
    fonts.push_back(outline);
    for (const auto& extra : state().extra_fonts)
        fonts.push_back(bitmap_font(extra.face.c_str(), extra.points, extra.res, extra.fixed));
    return fonts;
}

// Surface rectangle -> window coordinates of the window now drawing.
RECTL to_window(const Rect& r) {
    // Depends on the draw context of the window being painted. With surface_left 10, surface_top
    // 20 and window_cy 100, the rectangle {15, 30, 40, 10} becomes xLeft 5, xRight 45, yTop 90 and
    // yBottom 80.
    const auto& ctx = pm::core::current_draw_context();
    RECTL out;
    out.xLeft = r.x - ctx.surface_left;
    out.xRight = r.x + r.cx - ctx.surface_left;
    out.yTop = ctx.surface_top + ctx.window_cy - r.y;
    out.yBottom = ctx.surface_top + ctx.window_cy - (r.y + r.cy);
    return out;
}

// Surfaces are kept twice: in surfaces_ for the backend itself and in state() for the test
// functions. Whatever changes a title or visibility must update both.
class HeadlessBackend final : public Backend {
public:
    // The member initializers, including the font counter, have run before the body, so load_font
    // can be called here and gives the system font id 1.
    HeadlessBackend() : fonts_(font_table()) {
        state().active = true;
        system_id_ = load_font(fonts_.front());
    }
    ~HeadlessBackend() override { state().active = false; }

    const char* name() const override { return "headless"; }
    int screen_width() const override { return kScreenWidth; }
    int screen_height() const override { return kScreenHeight; }
    int font_x_res() const override { return kFontRes; }
    int font_y_res() const override { return kFontRes; }

    SurfaceId create_surface(const Rect& rect, std::string_view title) override {
        if (state().fail_surfaces) return 0;
        // Ids start at 1 and are not reused, which leaves 0 free to report failure.
        const SurfaceId id = next_surface_++;
        surfaces_[id] = Surface{rect, std::string(title), false};
        state().surfaces[id] = {std::string(title), false};
        return id;
    }
    void destroy_surface(SurfaceId id) override {
        surfaces_.erase(id);
        state().surfaces.erase(id);
        state().icons.erase(id);
    }
    void set_title(SurfaceId id, std::string_view title) override {
        // Looks the id up instead of indexing the map, so that a call for a destroyed surface does
        // not bring its entry back.
        if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second.title = title;
        if (auto it = state().surfaces.find(id); it != state().surfaces.end()) it->second.first = title;
    }
    void show_surface(SurfaceId id, bool visible) override {
        if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second.visible = visible;
        if (auto it = state().surfaces.find(id); it != state().surfaces.end()) it->second.second = visible;
    }
    // Queues no Configure event, so the core hears of a new position or size only when a test
    // pushes one.
    void move_surface(SurfaceId id, const Rect& rect) override {
        if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second.rect = rect;
    }
    void raise_surface(SurfaceId) override {}
    void set_icon(SurfaceId id, const Icon& icon) override { state().icons[id] = icon; }

    void begin_paint(SurfaceId, const Rect&) override {}
    void end_paint(SurfaceId) override {}

    void fill_rect(SurfaceId, const Rect& rect, const Colour& colour, const Rect& clip) override {
        const Rect r = intersect(rect, clip);
        // A fill clipped away entirely leaves no record, so the list holds only fills that would
        // have touched the surface.
        if (r.cx <= 0 || r.cy <= 0) return;
        pm::headless::DrawOp op;
        op.kind = pm::headless::DrawOp::Kind::Fill;
        fill_context(op);
        op.rect = to_window(r);
        op.colour = colour.index;
        state().drawing.push_back(std::move(op));
    }

    void draw_text(SurfaceId, FontId font, int x, int baseline_y, std::string_view text, const Colour& colour,
                   bool underline, bool strikeout, const Rect& clip) override {
        if (clip.cx <= 0 || clip.cy <= 0 || text.empty()) return;
        pm::headless::DrawOp op;
        op.kind = pm::headless::DrawOp::Kind::Text;
        fill_context(op);
        // The recorded rectangle is the clip, not the extent of the text. The text is kept whole
        // even where the clip would cut it.
        op.rect = to_window(clip);
        op.colour = colour.index;
        op.text = std::string(text);
        // With an unknown font the operation is still recorded, with the face, size and style
        // fields at their defaults.
        if (auto it = loaded_.find(font); it != loaded_.end()) {
            op.face = it->second.face;
            op.point_tenths = it->second.point_tenths;
            op.bold = it->second.bold;
            op.italic = it->second.italic;
        }
        const auto& ctx = pm::core::current_draw_context();
        op.x = x - ctx.surface_left;
        op.y = ctx.surface_top + ctx.window_cy - baseline_y;
        op.underline = underline;
        op.strikeout = strikeout;
        state().drawing.push_back(std::move(op));
    }
    void flush() override {}

    std::vector<FontInfo> enumerate_fonts() override { return fonts_; }
    FontId load_font(const FontInfo& font) override {
        // The first load is let through even when failures are switched on, because it is the
        // constructor loading the system font.
        if (state().fail_fonts && next_font_ > 1) return 0;
        const FontId id = next_font_++;
        loaded_[id] = font;
        return id;
    }
    void release_font(FontId font) override {
        // The system font stays loaded for the life of the backend, since system_font_id keeps
        // handing out its id.
        if (font != system_id_) loaded_.erase(font);
    }
    const FontInfo& system_font() const override { return fonts_.front(); }
    FontId system_font_id() override { return system_id_; }
    int text_width(FontId font, std::string_view text) override {
        auto it = loaded_.find(font);
        if (it == loaded_.end()) return 0;
        // Counts bytes, not characters, and ignores bold and italic. Three bytes in the System
        // font measure 3 * 5 = 15.
        return static_cast<int>(text.size()) * it->second.ave_char_width;
    }

    // Returns true with an event in out, and false after a timeout or a wake-up, when out is left
    // untouched.
    bool wait_event(Event& out, int timeout_ms) override {
        auto& s = state();
        std::unique_lock lock(s.mutex);
        // A box answered "later" gets its answer once the script has been
        // played and the core, with nothing else to do, waits for input.
        if (timeout_ms < 0 && s.input.empty() && !s.woken) {
            // The map is ordered by id, so the box opened first is answered first, and each wait
            // answers one. The event carries the id of the box as its surface.
            for (auto& [id, box] : boxes_) {
                if (box.answer != 0) continue;
                box.answer = box.later;
                out = Event{};
                out.kind = Event::Kind::BoxAnswered;
                out.surface = id;
                return true;
            }
        }
        // Testing the condition under the mutex covers spurious wake-ups and also a push or wake
        // that came before the wait began.
        auto ready = [&] { return s.woken || !s.input.empty(); };
        if (timeout_ms < 0) {
            s.cv.wait(lock, ready);
        } else if (!s.cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
            return false;
        }
        // Input goes before a wake-up. If both are there, woken stays set and is reported by a
        // later call, once the queue is empty.
        if (!s.input.empty()) {
            out = s.input.front();
            s.input.pop_front();
            return true;
        }
        s.woken = false;
        return false;
    }
    void wake() override {
        auto& s = state();
        {
            std::lock_guard lock(s.mutex);
            s.woken = true;
        }
        s.cv.notify_one();
    }

    // The record holds the scripted answer from the start, even for a box answered later;
    // message_box_answer tells whether it has been given yet.
    SurfaceId open_message_box(const MessageBoxRequest& request) override {
        auto& s = state();
        pm::headless::BoxRecord rec;
        rec.owner = pm::core::frame_of_surface(request.owner);
        rec.owner_window = request.owner_window;
        rec.caption = request.caption;
        rec.text = request.text;
        rec.style = static_cast<USHORT>(request.style);
        rec.answer = MBID_ERROR;
        Box box;
        if (!s.answers.empty()) {
            rec.answer = s.answers.front().mbid;
            if (s.answers.front().later) box.later = rec.answer;
            else box.answer = rec.answer;
            s.answers.pop_front();
        } else {
            // A box without a scripted answer is answered at once, so its loop does not wait for a
            // user who is not there.
            box.answer = MBID_ERROR;
        }
        s.boxes.push_back(rec);
        if (s.box_log_fd >= 0) {
            std::string line = rec.caption + "|" + rec.text + "|" + std::to_string(rec.style) + "\n";
            [[maybe_unused]] const auto written = ::write(s.box_log_fd, line.data(), line.size());
        }
        // Boxes and surfaces draw ids from one counter, so the id in a BoxAnswered event cannot be
        // that of a surface.
        const SurfaceId id = next_surface_++;
        std::lock_guard lock(s.mutex);
        boxes_[id] = box;
        return id;
    }
    int message_box_answer(SurfaceId id) override {
        std::lock_guard lock(state().mutex);
        auto it = boxes_.find(id);
        // Zero means the box is still up, and also that the id is unknown or already closed.
        return it == boxes_.end() ? 0 : it->second.answer;
    }
    void close_message_box(SurfaceId id) override {
        std::lock_guard lock(state().mutex);
        boxes_.erase(id);
    }

    void shell_position(Rect& rect) override {
        auto& s = state();
        // The last position lives in state() rather than in the backend, so that reset() can make
        // the placement start afresh.
        pm::backend::cascade(s.last_shell_position, rect, kScreenWidth, kScreenHeight);
    }

    void offer_copy(SurfaceId, std::string_view utf8) override { state().copied.emplace_back(utf8); }

    void beep(int hz, int ms) override { state().beeps.push_back({hz, ms}); }

private:
    struct Box {
        int answer = 0;  // given, 0 while the box is up
        int later = 0;   // the answer it gets when the script has run out
    };
    struct Surface {
        Rect rect;
        std::string title;
        bool visible = false;
    };

    // Rectangles that do not meet give a zero or negative size, which callers must test for: {0,
    // 0, 10, 10} and {20, 0, 5, 10} give x 20 and cx -10.
    static Rect intersect(const Rect& a, const Rect& b) {
        const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        const int x1 = std::min(a.x + a.cx, b.x + b.cx), y1 = std::min(a.y + a.cy, b.y + b.cy);
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
    static void fill_context(pm::headless::DrawOp& op) {
        const auto& ctx = pm::core::current_draw_context();
        op.hwnd = ctx.hwnd;
        op.frame = ctx.frame;
    }

    std::vector<FontInfo> fonts_;
    std::map<FontId, FontInfo> loaded_;
    std::map<SurfaceId, Surface> surfaces_;
    std::map<SurfaceId, Box> boxes_;  // under state().mutex
    SurfaceId next_surface_ = 1;
    FontId next_font_ = 1;
    FontId system_id_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace pm::backend
