// The X11 backend against a private Xvfb server with the Debian X fonts:
// surfaces, titles, drawing read back with XGetImage, fonts, input, wake-ups,
// message boxes, and a server that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

#include "pm/pmwin.h"
#include "x11_display.h"
#include "x11_msgbox.h"
#include "x11_xlfd.h"
// After the backend's headers, which remove the Xlib macros that clash with its names.
#include "x11_client.h"
#include "x11_xvfb.h"

namespace pm::x11 {
namespace {

using backend::Colour;
using backend::Event;
using backend::FontInfo;
using backend::Rect;
using testing::kWaitLimit;
using testing::XClient;
using testing::Xvfb;

constexpr Rect kEverywhere{0, 0, 10000, 10000};

class X11Backend : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new Xvfb();
        if (!server_->start()) {
            error_ = server_->error();
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // Without the server these tests cannot show anything: fail loudly.
        ASSERT_NE(server_, nullptr) << "cannot start Xvfb: " << error_;
        std::string error;
        display_ = X11Display::open(server_->display().c_str(), error);
        ASSERT_NE(display_, nullptr) << error;
        observer_ = std::make_unique<XClient>(server_->display());
        ASSERT_NE(observer_->dpy(), nullptr);
    }
    void TearDown() override {
        if (observer_) {
            EXPECT_EQ(observer_->error_report(), "");
        }
    }

    // Waits until the server has carried out everything the backend sent.
    void sync() { XSync(display_->display(), False); }

    // Next event of the given kind, skipping others, within the wait limit.
    bool next(Event::Kind kind, Event& out) {
        auto end = std::chrono::steady_clock::now() + kWaitLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (display_->wait_event(out, 100) && out.kind == kind) return true;
        }
        return false;
    }

    // A mapped surface that has received its first expose.
    backend::SurfaceId shown_surface(const Rect& r, const char* title) {
        auto id = display_->create_surface(r, title);
        EXPECT_NE(id, 0u);
        display_->show_surface(id, true);
        Event ev;
        EXPECT_TRUE(next(Event::Kind::Expose, ev));
        return id;
    }

    BoxLayout layout_for(const backend::MessageBoxRequest& box) {
        auto font = display_->system_font_id();
        const FontInfo& sys = display_->system_font();
        return layout_message_box(
            box, [&](std::string_view t) { return display_->text_width(font, t); }, sys.ascent, sys.descent,
            display_->screen_width(), display_->screen_height());
    }

    static Xvfb* server_;
    static std::string error_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<XClient> observer_;
};

Xvfb* X11Backend::server_ = nullptr;
std::string X11Backend::error_;

TEST_F(X11Backend, TitleGoesToWmNameAndNetWmName) {
    auto id = display_->create_surface({10, 20, 200, 100}, "Dezaz Iruve #1");
    ASSERT_NE(id, 0u);
    Window w = display_->window_of(id);
    sync();
    EXPECT_EQ(observer_->wm_name(w), "Dezaz Iruve #1");
    EXPECT_EQ(observer_->net_wm_name(w), "Dezaz Iruve #1");
    EXPECT_EQ(observer_->cardinal(w, "_NET_WM_PID"), static_cast<long>(getpid()));
    // Window texts are code page 850: WM_NAME gets their Latin-1 form (what
    // Latin-1 lacks becomes "?"), _NET_WM_NAME their UTF-8 form.
    display_->set_title(id, "Caf\x82 \xC4");
    sync();
    EXPECT_EQ(observer_->wm_name(w), "Caf\xE9 ?");
    EXPECT_EQ(observer_->net_wm_name(w), "Caf\xC3\xA9 \xE2\x94\x80");
}

TEST_F(X11Backend, FillsInTheStandardColoursInsideTheClipOnly) {
    auto id = shown_surface({0, 0, 320, 120}, "colours");
    Window w = display_->window_of(id);
    // The 16 standard colours as the core resolves them, with white and black.
    const std::uint32_t colours[] = {0xFFFFFF, 0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,
                                     0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC};
    for (int i = 0; i < 16; ++i) display_->fill_rect(id, {i * 20, 0, 20, 20}, Colour{i, colours[i]}, kEverywhere);
    // A red rectangle clipped to a smaller area changes only the overlap.
    display_->fill_rect(id, {0, 40, 320, 80}, Colour{-2, 0xFFFFFF}, kEverywhere);
    display_->fill_rect(id, {10, 50, 50, 30}, Colour{2, 0xFF0000}, {20, 60, 100, 100});
    sync();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(observer_->pixel(w, i * 20 + 10, 10), colours[i]) << i;
    EXPECT_EQ(observer_->pixel(w, 15, 55), 0xFFFFFFu);
    EXPECT_EQ(observer_->pixel(w, 20, 60), 0xFF0000u);
    EXPECT_EQ(observer_->pixel(w, 59, 79), 0xFF0000u);
    EXPECT_EQ(observer_->pixel(w, 60, 79), 0xFFFFFFu);
    EXPECT_EQ(observer_->pixel(w, 59, 80), 0xFFFFFFu);
    // Empty and absurd rectangles are harmless.
    display_->fill_rect(id, {5, 5, 0, 10}, Colour{1, 0x0000FF}, kEverywhere);
    display_->fill_rect(id, {-1000000, -1000000, 2000000000, 2000000000}, Colour{-2, 0xFFFFFF}, {0, 0, 1, 1});
    sync();
    EXPECT_EQ(observer_->pixel(w, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(observer_->pixel(w, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(observer_->pixel(w, 30, 10), colours[1]);
}

TEST_F(X11Backend, ExposeReportsOnlyTheDamagedArea) {
    auto id = shown_surface({0, 0, 200, 150}, "expose");
    Window w = display_->window_of(id);
    // Everything the mapping brought is in the queue after a round trip; drop it.
    sync();
    Event ev;
    while (display_->wait_event(ev, 0)) {
    }
    // Another client damages a part of the window.
    XClearArea(observer_->dpy(), w, 30, 40, 20, 10, True);
    XFlush(observer_->dpy());
    ASSERT_TRUE(next(Event::Kind::Expose, ev));
    EXPECT_EQ(ev.surface, id);
    EXPECT_EQ(ev.rect.x, 30);
    EXPECT_EQ(ev.rect.y, 40);
    EXPECT_EQ(ev.rect.cx, 20);
    EXPECT_EQ(ev.rect.cy, 10);
}

TEST_F(X11Backend, TranslatesKeysMouseAndClose) {
    auto id = shown_surface({0, 0, 200, 150}, "input");
    Window w = display_->window_of(id);
    struct KeyCase {
        KeySym sym;
        unsigned state;
        int vkey;
        std::uint32_t ch;
        unsigned mods;
    } keys[] = {
        {XK_F3, 0, VK_F3, 0, 0},
        {XK_Up, 0, VK_UP, 0, 0},
        {XK_Next, 0, VK_PAGEDOWN, 0, 0},
        {XK_Home, 0, VK_HOME, 0, 0},
        {XK_Return, 0, VK_NEWLINE, '\r', 0},
        {XK_a, ControlMask, 0, 'a', backend::kModCtrl},
        {XK_f, Mod1Mask, 0, 'f', backend::kModAlt},
        {XK_F, ShiftMask | Mod1Mask, 0, 'F', backend::kModShift | backend::kModAlt},
        {XK_space, 0, VK_SPACE, ' ', 0},
    };
    for (const auto& k : keys) {
        observer_->send_key(w, k.sym, k.state);
        Event ev;
        ASSERT_TRUE(next(Event::Kind::Key, ev)) << k.sym;
        EXPECT_EQ(ev.surface, id);
        EXPECT_EQ(ev.vkey, k.vkey) << k.sym;
        EXPECT_EQ(ev.ch, k.ch) << k.sym;
        EXPECT_EQ(ev.modifiers, k.mods) << k.sym;
        EXPECT_FALSE(ev.key_up);
    }
    observer_->send_key(w, XK_F3, 0, false);
    Event ev;
    ASSERT_TRUE(next(Event::Kind::Key, ev));
    EXPECT_TRUE(ev.key_up);
    EXPECT_EQ(ev.vkey, VK_F3);

    observer_->send_button(w, 12, 34, Button1, true);
    ASSERT_TRUE(next(Event::Kind::MouseButton, ev));
    EXPECT_EQ(ev.x, 12);
    EXPECT_EQ(ev.y, 34);
    EXPECT_EQ(ev.button, 1);
    EXPECT_TRUE(ev.pressed);
    observer_->send_button(w, 12, 34, Button1, false);
    ASSERT_TRUE(next(Event::Kind::MouseButton, ev));
    EXPECT_FALSE(ev.pressed);

    observer_->request_close(w);
    ASSERT_TRUE(next(Event::Kind::Close, ev));
    EXPECT_EQ(ev.surface, id);
}

TEST_F(X11Backend, WakeInterruptsAWaitFromAnotherThread) {
    // A wake-up before the wait makes it return at once, long before its
    // time-out, however loaded the machine.
    constexpr int kLongWaitMs = 60000;
    display_->wake();
    display_->wake();
    Event ev;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(display_->wait_event(ev, kLongWaitMs));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kWaitLimit);
    // Both wake-ups were consumed together: the next wait times out.
    EXPECT_FALSE(display_->wait_event(ev, 0));

    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display_->wake();
    });
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(display_->wait_event(ev, -1));
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kWaitLimit);
}

TEST_F(X11Backend, MovesAndReportsGeometry) {
    auto id = shown_surface({40, 50, 200, 150}, "geometry");
    display_->move_surface(id, {60, 70, 300, 120});
    Event ev;
    ASSERT_TRUE(next(Event::Kind::Configure, ev));
    EXPECT_EQ(ev.rect.x, 60);
    EXPECT_EQ(ev.rect.y, 70);
    EXPECT_EQ(ev.rect.cx, 300);
    EXPECT_EQ(ev.rect.cy, 120);
    // Under a window manager the position is that of the decoration's
    // corner, so that setting a position read back keeps the window in place.
    long extents[4] = {4, 4, 22, 4};  // left, right, top, bottom
    Window w = display_->window_of(id);
    XChangeProperty(observer_->dpy(), w, XInternAtom(observer_->dpy(), "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(extents), 4);
    XSync(observer_->dpy(), False);
    display_->move_surface(id, {100, 110, 300, 120});
    ASSERT_TRUE(next(Event::Kind::Configure, ev));
    EXPECT_EQ(ev.rect.x, 96);
    EXPECT_EQ(ev.rect.y, 88);
    EXPECT_EQ(ev.rect.cx, 300);

    // Absurd geometry is clamped, not passed on to the server as garbage.
    display_->move_surface(id, {-99999999, 5, 1 << 30, -7});
    auto other = display_->create_surface({0, 0, -5, 1 << 30}, "absurd");
    EXPECT_NE(other, 0u);
    sync();
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer_->dpy(), display_->window_of(id), &a));
    EXPECT_GE(a.width, 1);
    EXPECT_GE(a.height, 1);
    display_->destroy_surface(other);
    display_->destroy_surface(other);  // twice: ignored
    display_->set_title(other, "gone");
    display_->fill_rect(other, {0, 0, 5, 5}, Colour{}, kEverywhere);
}

TEST_F(X11Backend, MessageBoxIsAnsweredFromTheKeyboard) {
    backend::MessageBoxRequest box;
    box.caption = "Assertion Failed";
    box.text = "error 1001 at src\\OPENWIN(70) : appwin->hwndFrame\nDo you want to abort the program?";
    box.buttons = {{"~Yes", MBID_YES}, {"~No", MBID_NO}};
    box.default_button = 0;
    box.escape_result = 0;
    struct Case {
        std::vector<KeySym> keys;
        int result;
    } cases[] = {
        {{XK_n}, MBID_NO},
        {{XK_Return}, MBID_YES},
        {{XK_Escape, XK_Tab, XK_Return}, MBID_NO},  // Escape is not an answer here
    };
    for (const auto& c : cases) {
        std::atomic<bool> found{false};
        std::string errors;
        std::thread user([&] {
            XClient o(server_->display());
            Window w = o.find_top_level(box.caption);
            found = w != 0;
            // The box takes the keys in the order sent; the last one closes it
            // after it has arrived.
            for (KeySym k : c.keys)
                if (w) o.send_key(w, k, 0);
            errors = o.error_report();
        });
        int result = display_->message_box(box);
        user.join();
        EXPECT_TRUE(found);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(errors, "");
    }
}

TEST_F(X11Backend, MessageBoxButtonsAnswerTheMouse) {
    backend::MessageBoxRequest box;
    box.caption = "Question";
    box.text = "Selecting YES will erase the programs saved parameters.";
    box.buttons = {{"~Yes", MBID_YES}, {"~No", MBID_NO}, {"~Cancel", MBID_CANCEL}};
    box.escape_result = MBID_CANCEL;
    const Rect r = layout_for(box).buttons.at(2);
    std::string errors;
    std::thread user([&] {
        XClient o(server_->display());
        Window w = o.find_top_level(box.caption);
        if (!w) return;
        // Press on the third button, release there: Cancel.
        o.click(w, r.x + r.cx / 2, r.y + r.cy / 2, Button1);
        errors = o.error_report();
    });
    int result = display_->message_box(box);
    user.join();
    EXPECT_EQ(result, MBID_CANCEL);
    EXPECT_EQ(errors, "");
}

// A key that is down when a box appears (the Enter that chose the command
// that shows the box, held on to) answers nothing, not even as it repeats;
// pressed again after its release, it does. Keys are pressed through the
// server's XTEST extension, which changes the server's keyboard as a real
// key does; its client library is loaded when the test runs.
TEST_F(X11Backend, AKeyHeldWhenTheBoxAppearsAnswersNothingUntilItIsPressedAgain) {
    using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst == nullptr) GTEST_SKIP() << "libXtst.so.6 is not installed (Debian: libxtst6)";
    auto fake_key = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    ASSERT_NE(fake_key, nullptr);
    Display* o = observer_->dpy();
    const unsigned enter = XKeysymToKeycode(o, XK_Return);
    fake_key(o, enter, True, 0);
    XSync(o, False);

    backend::MessageBoxRequest box;
    box.caption = "held";
    box.text = "Do you want to abort the program?";
    box.buttons = {{"~Yes", MBID_YES}, {"~No", MBID_NO}};
    const backend::SurfaceId id = display_->open_message_box(box);
    ASSERT_NE(id, 0u);
    const Window w = display_->window_of(id);
    // The box takes the keyboard once it is on the screen.
    Event ev;
    ASSERT_TRUE(testing::wait_until([&] {
        display_->wait_event(ev, 20);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(o, &focus, &revert);
        return focus == w;
    }));
    // Enter repeats while held (a press as the server's repeat sends it), is
    // let go, then N is pressed: the answer is No. Had the held Enter been
    // taken, it would have been Yes (the default button).
    observer_->send_key(w, XK_Return, 0);
    fake_key(o, enter, False, 0);
    XSync(o, False);
    observer_->send_key(w, XK_n, 0);
    EXPECT_TRUE(testing::wait_until([&] {
        display_->wait_event(ev, 20);
        return display_->message_box_answer(id) != 0;
    }));
    EXPECT_EQ(display_->message_box_answer(id), MBID_NO);
    display_->close_message_box(id);
    // The library stays loaded: the connection calls it again as it closes.
}

const FontInfo* find_font(const std::vector<FontInfo>& fonts, const std::string& face, int tenths, int res) {
    for (const auto& f : fonts)
        if (!f.outline && f.face == face && f.point_tenths == tenths && f.x_res == res) return &f;
    return nullptr;
}

TEST_F(X11Backend, ListsTheInstalledBitmapFontsAndKeepsScalableOnesOut) {
    auto fonts = display_->enumerate_fonts();
    std::map<std::pair<std::string, int>, std::set<int>> sizes;  // (face, resolution) -> points
    std::set<std::tuple<std::string, int, int>> seen;
    int outlines = 0;
    for (const auto& f : fonts) {
        auto x = parse_xlfd(f.native_name);
        ASSERT_TRUE(x) << f.native_name;
        if (f.outline) {
            ++outlines;
            EXPECT_TRUE(x->scalable()) << f.native_name;
            continue;
        }
        // A bitmap entry comes from a bitmap name whose fields it reports.
        EXPECT_FALSE(x->scalable()) << f.native_name;
        EXPECT_EQ(f.face, x->family);
        EXPECT_EQ(f.point_tenths, x->pointSize);
        EXPECT_EQ(f.x_res, x->resX);
        EXPECT_EQ(f.y_res, x->resY);
        EXPECT_GT(f.ascent + f.descent, 0) << f.native_name;
        EXPECT_GT(f.ave_char_width, 0) << f.native_name;
        EXPECT_TRUE(seen.insert({f.face, f.point_tenths, f.x_res}).second) << "listed twice: " << f.native_name;
        sizes[{f.face, f.x_res}].insert(f.point_tenths);
    }
    // xfonts-75dpi and xfonts-100dpi: the Adobe faces in 8, 10, 12, 14, 18 and
    // 24 points at both resolutions; xfonts-base: the misc "fixed" family.
    const std::set<int> adobe{80, 100, 120, 140, 180, 240};
    for (const char* face : {"courier", "helvetica", "times", "new century schoolbook"})
        for (int res : {75, 100}) EXPECT_EQ((sizes[{face, res}]), adobe) << face << " " << res;
    EXPECT_TRUE((sizes[{"fixed", 75}].count(120)));
    EXPECT_TRUE((sizes[{"fixed", 75}].count(130)));
    EXPECT_TRUE((sizes[{"lucidatypewriter", 100}].count(120)));
    // The scalable names the server lists are there, but only as outline fonts.
    EXPECT_GT(outlines, 0);
    // Bitmap faces come in list order by face, then by size.
    for (std::size_t i = 1; i < fonts.size(); ++i) {
        if (!fonts[i].outline && !fonts[i - 1].outline && fonts[i].face == fonts[i - 1].face &&
            fonts[i].x_res == fonts[i - 1].x_res) {
            EXPECT_LT(fonts[i - 1].point_tenths, fonts[i].point_tenths);
        }
    }
}

TEST_F(X11Backend, LoadsFontsWithStyleVariantsAndFailsCleanly) {
    auto fonts = display_->enumerate_fonts();
    int res = display_->font_x_res();
    const FontInfo* courier = find_font(fonts, "courier", 120, res);
    const FontInfo* helv = find_font(fonts, "helvetica", 120, res);
    ASSERT_TRUE(courier && helv);
    auto mono = display_->load_font(*courier);
    ASSERT_NE(mono, 0u);
    EXPECT_TRUE(courier->fixed_pitch);
    EXPECT_EQ(display_->text_width(mono, "MMMM"), 4 * courier->ave_char_width);

    FontInfo boldInfo = *helv;
    boldInfo.bold = true;
    auto plain = display_->load_font(*helv);
    auto bold = display_->load_font(boldInfo);
    ASSERT_NE(plain, 0u);
    ASSERT_NE(bold, 0u);
    auto id = shown_surface({0, 0, 300, 100}, "fonts");
    Window w = display_->window_of(id);
    display_->fill_rect(id, {0, 0, 300, 100}, Colour{-2, 0xFFFFFF}, kEverywhere);
    display_->draw_text(id, plain, 5, 30, "HHHHHH", Colour{-1, 0}, false, false, kEverywhere);
    display_->draw_text(id, bold, 5, 70, "HHHHHH", Colour{-1, 0}, false, false, kEverywhere);
    // Clipped text: only the part inside the clip is drawn.
    display_->draw_text(id, mono, 150, 30, "MMMMMMMMMM", Colour{-1, 0}, false, false, {150, 0, 20, 100});
    sync();
    int plainInk = observer_->ink(w, {0, 0, 140, 45}, 0xFFFFFF);
    int boldInk = observer_->ink(w, {0, 50, 140, 45}, 0xFFFFFF);
    EXPECT_GT(plainInk, 0);
    EXPECT_GT(boldInk, plainInk);
    EXPECT_GT(observer_->ink(w, {150, 0, 20, 45}, 0xFFFFFF), 0);
    EXPECT_EQ(observer_->ink(w, {170, 0, 130, 100}, 0xFFFFFF), 0);

    // A face without a bold font of that size is emboldened when bold is asked.
    const FontInfo* thin = nullptr;
    for (const auto& f : fonts)
        if (!f.outline && f.face == "fixed" && f.point_tenths == 70 && !f.bold) thin = &f;
    ASSERT_NE(thin, nullptr);
    FontInfo thinBold = *thin;
    thinBold.bold = true;
    auto thinPlain = display_->load_font(*thin);
    auto thinEmboldened = display_->load_font(thinBold);
    ASSERT_NE(thinPlain, 0u);
    ASSERT_NE(thinEmboldened, 0u);
    display_->fill_rect(id, {0, 0, 300, 100}, Colour{-2, 0xFFFFFF}, kEverywhere);
    display_->draw_text(id, thinPlain, 5, 30, "HHHHHH", Colour{-1, 0}, false, false, kEverywhere);
    display_->draw_text(id, thinEmboldened, 5, 70, "HHHHHH", Colour{-1, 0}, false, false, kEverywhere);
    sync();
    EXPECT_GT(observer_->ink(w, {0, 50, 140, 45}, 0xFFFFFF), observer_->ink(w, {0, 0, 140, 45}, 0xFFFFFF));
    EXPECT_EQ(display_->text_width(thinEmboldened, "HHHHHH"), display_->text_width(thinPlain, "HHHHHH"));

    // Code page 850 texts: an accented letter has its accent, a box-drawing
    // character is drawn, not left blank.
    display_->fill_rect(id, {0, 0, 300, 100}, Colour{-2, 0xFFFFFF}, kEverywhere);
    display_->draw_text(id, mono, 10, 40, "e", Colour{-1, 0}, false, false, kEverywhere);
    display_->draw_text(id, mono, 40, 40, "\x82", Colour{-1, 0}, false, false, kEverywhere);
    display_->draw_text(id, mono, 70, 40, "\xC4\xC4", Colour{-1, 0}, false, false, kEverywhere);
    sync();
    int plainE = observer_->ink(w, {5, 10, 25, 40}, 0xFFFFFF);
    int accentedE = observer_->ink(w, {35, 10, 25, 40}, 0xFFFFFF);
    EXPECT_GT(plainE, 0);
    EXPECT_GT(accentedE, plainE);
    EXPECT_GT(observer_->ink(w, {65, 10, 40, 40}, 0xFFFFFF), 0);
    EXPECT_EQ(display_->text_width(mono, "\x82\xC4"), 2 * courier->ave_char_width);

    // Unknown fonts fail the PM way: no font, nothing drawn, zero width.
    FontInfo bogus;
    bogus.face = "nofont";
    bogus.native_name = "-nobody-nofont-medium-r-normal--99-990-75-75-p-10-iso8859-1";
    EXPECT_EQ(display_->load_font(bogus), 0u);
    EXPECT_EQ(display_->text_width(0, "abc"), 0);
    display_->draw_text(id, 12345, 5, 90, "x", Colour{}, false, false, kEverywhere);
    display_->release_font(mono);
    EXPECT_EQ(display_->text_width(mono, "MMMM"), 0);
    display_->release_font(mono);  // twice: ignored

    const FontInfo& sys = display_->system_font();
    EXPECT_FALSE(sys.outline);
    EXPECT_EQ(sys.x_res, res);
    EXPECT_NE(display_->system_font_id(), 0u);
}

// A text that is UTF-8 is drawn as UTF-8 and one that is not as code page
// 850, a tab goes to the next multiple of eight blanks and a control character
// shows as its caret mark: each compared, pel by pel, with what the test's own
// connection draws with the same ISO 10646 font.
TEST_F(X11Backend, DrawsUtf8AndCodePage850TextsTabsAndControlMarksWithTheFontsOwnGlyphs) {
    auto fonts = display_->enumerate_fonts();
    const FontInfo* helv = find_font(fonts, "helvetica", 120, display_->font_x_res());
    ASSERT_NE(helv, nullptr);
    auto font = display_->load_font(*helv);
    ASSERT_NE(font, 0u);
    const std::string latin = "-iso8859-1";
    ASSERT_GT(helv->native_name.size(), latin.size());
    const std::string twin = helv->native_name.substr(0, helv->native_name.size() - latin.size()) + "-iso10646-1";
    Display* o = observer_->dpy();
    XFontStruct* fs = XLoadQueryFont(o, twin.c_str());
    ASSERT_NE(fs, nullptr) << twin;
    // A character the font lacks shows as its replacement character, or "?"
    // when it lacks that too.
    auto has = [fs](char16_t c) {
        const unsigned b1 = c >> 8, b2 = c & 0xFF;
        if (b1 < fs->min_byte1 || b1 > fs->max_byte1 || b2 < fs->min_char_or_byte2 || b2 > fs->max_char_or_byte2)
            return false;
        if (!fs->per_char) return true;
        const XCharStruct& cs =
            fs->per_char[(b1 - fs->min_byte1) * (fs->max_char_or_byte2 - fs->min_char_or_byte2 + 1) +
                         (b2 - fs->min_char_or_byte2)];
        return cs.width != 0 || cs.ascent != 0 || cs.descent != 0;
    };
    auto glyphs = [&](std::u16string_view s) {
        std::vector<XChar2b> out;
        for (char16_t c : s) {
            if (!has(c)) c = has(u'\uFFFD') ? u'\uFFFD' : u'?';
            out.push_back(XChar2b{static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)});
        }
        return out;
    };
    XChar2b blank{0, ' '};
    const int tab = 8 * XTextWidth16(fs, &blank, 1);
    struct Case {
        const char* what;
        std::string text;                    // as the program hands it over
        std::vector<std::u16string> pieces;  // the glyphs between tab stops
    } cases[] = {
        {"UTF-8 with a tab", "\xC3\xA4\xE2\x82\xAC\tX", {u"\u00E4\u20AC", u"X"}},
        {"code page 850", "\x84\x81\x9C\xC9", {u"\u00E4\u00FC\u00A3\u2554"}},
        {"control characters", "a\x1B[1m\x7F", {u"a^[[1m^?"}},
        {"a 511-byte line cut inside a character", std::string("\xE2\x82\xAC\xE2\x82", 5), {u"\u20AC\uFFFD"}},
    };
    auto id = shown_surface({0, 0, 320, 100}, "text rule");
    Window w = display_->window_of(id);
    GC gc = XCreateGC(o, w, 0, nullptr);
    XSetFont(o, gc, fs->fid);
    XSetForeground(o, gc, BlackPixel(o, DefaultScreen(o)));
    for (const Case& c : cases) {
        display_->fill_rect(id, {0, 0, 320, 100}, Colour{-2, 0xFFFFFF}, kEverywhere);
        display_->draw_text(id, font, 10, 30, c.text, Colour{-1, 0}, false, false, kEverywhere);
        sync();
        int x = 10;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            if (i > 0) x = 10 + ((x - 10) / tab + 1) * tab;
            auto g = glyphs(c.pieces[i]);
            XDrawString16(o, w, gc, x, 80, g.data(), static_cast<int>(g.size()));
            x += XTextWidth16(fs, g.data(), static_cast<int>(g.size()));
        }
        XSync(o, False);
        EXPECT_EQ(display_->text_width(font, c.text), x - 10) << c.what;
        XImage* img = XGetImage(o, w, 0, 0, 320, 100, AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        int ink = 0, differ = 0;
        for (int y = 0; y < 50; ++y)
            for (int px = 0; px < 320; ++px) {
                const unsigned long mine = XGetPixel(img, px, y) & 0xFFFFFF,
                                    theirs = XGetPixel(img, px, y + 50) & 0xFFFFFF;
                ink += mine != 0xFFFFFF;
                differ += mine != theirs;
            }
        XDestroyImage(img);
        EXPECT_GT(ink, 10) << c.what;
        EXPECT_EQ(differ, 0) << c.what;
    }
    XFreeGC(o, gc);
    XFreeFont(o, fs);
}

// The font resolution follows the screen's physical size as the server
// reports it.
TEST(X11FontResolution, Is75Or100AsTheScreenSizeSays) {
    for (int dpi : {75, 100, 80, 96}) {
        Xvfb server;
        ASSERT_TRUE(server.start(1024, 768, dpi)) << "cannot start Xvfb: " << server.error();
        std::string error;
        auto d = X11Display::open(server.display().c_str(), error);
        ASSERT_NE(d, nullptr) << error;
        int want = dpi >= 88 ? 100 : 75;
        EXPECT_EQ(d->font_x_res(), want) << dpi;
        EXPECT_EQ(d->font_y_res(), want) << dpi;
        EXPECT_EQ(d->screen_width(), 1024);
        EXPECT_EQ(d->screen_height(), 768);
    }
}

TEST(X11DisplayLoss, IsReportedOnceAndLaterCallsFailHarmlessly) {
    Xvfb server;
    ASSERT_TRUE(server.start()) << "cannot start Xvfb: " << server.error();
    std::string error;
    auto d = X11Display::open(server.display().c_str(), error);
    ASSERT_NE(d, nullptr) << error;
    auto id = d->create_surface({0, 0, 100, 100}, "doomed");
    ASSERT_NE(id, 0u);
    d->show_surface(id, true);
    auto font = d->system_font_id();
    ASSERT_NE(font, 0u);
    server.stop();

    Event ev;
    const bool lost =
        testing::wait_until([&] { return d->wait_event(ev, 100) && ev.kind == Event::Kind::DisplayLost; });
    ASSERT_TRUE(lost);
    EXPECT_TRUE(d->lost());
    // Reported once; afterwards waits only time out or wake.
    EXPECT_FALSE(d->wait_event(ev, 10));
    d->wake();
    EXPECT_FALSE(d->wait_event(ev, 1000));
    EXPECT_EQ(d->create_surface({0, 0, 10, 10}, "x"), 0u);
    EXPECT_EQ(d->load_font(d->system_font()), 0u);
    backend::MessageBoxRequest box;
    box.buttons = {{"OK", MBID_OK}};
    EXPECT_EQ(d->message_box(box), 0);
    d->set_title(id, "still here");
    d->fill_rect(id, {0, 0, 10, 10}, Colour{}, kEverywhere);
    d->draw_text(id, font, 0, 10, "text", Colour{}, true, true, kEverywhere);
    d->show_surface(id, false);
    d->destroy_surface(id);
    d->beep(440, 10);
    d->flush();
}

TEST(X11Open, FailsWithAReasonWhenThereIsNoDisplay) {
    std::string error;
    auto d = X11Display::open(":32000", error);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(error.find(":32000"), std::string::npos) << error;

    const char* saved = std::getenv("DISPLAY");
    std::string keep = saved ? saved : "";
    unsetenv("DISPLAY");
    error.clear();
    EXPECT_EQ(X11Display::open(nullptr, error), nullptr);
    EXPECT_NE(error.find("DISPLAY is not set"), std::string::npos) << error;
    if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace
}  // namespace pm::x11
