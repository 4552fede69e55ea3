// The PM layer on the X11 backend, through its public calls, under a private
// Xvfb server: the font list that the viewer's font selection works from, the
// font resolution of a window's device context, logical fonts, and a display
// that goes away under a running message loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pm/pm.h"
// The backend's own connection, for a round trip after drawing. Its headers
// come before any other Xlib include: they remove the Xlib macros that clash
// with the backend's names.
#include "core.h"
#include "x11_client.h"
#include "x11_display.h"
#include "x11_xvfb.h"

namespace {

using pm::x11::testing::Xvfb;

MRESULT plain_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

class PmOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << "cannot start Xvfb: " << server_.error();
        unsetenv("PM_BACKEND");
        setenv("DISPLAY", server_.display().c_str(), 1);
        hab_ = WinInitialize(0);
        ASSERT_NE(hab_, NULLHANDLE) << "WinInitialize did not reach the X server";
        hmq_ = WinCreateMsgQueue(hab_, 40);
        ASSERT_TRUE(WinRegisterClass(hab_, "X11GpiTest", plain_proc, 0, 4));
        hwnd_ = WinCreateWindow(HWND_DESKTOP, "X11GpiTest", "fonts", 0, 10, 10, 200, 100, NULLHANDLE, HWND_TOP, 1,
                                nullptr, nullptr);
        ASSERT_NE(hwnd_, NULLHANDLE);
        hdc_ = WinOpenWindowDC(hwnd_);
        SIZEL size{0, 0};
        hps_ = GpiCreatePS(hab_, hdc_, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        ASSERT_NE(hps_, static_cast<HPS>(GPI_ERROR));
    }
    void TearDown() override {
        if (hps_ && hps_ != static_cast<HPS>(GPI_ERROR)) GpiDestroyPS(hps_);
        if (hwnd_) WinDestroyWindow(hwnd_);
        if (hmq_) WinDestroyMsgQueue(hmq_);
        if (hab_) WinTerminate(hab_);
    }

    // Waits until the server has carried out everything the PM layer sent,
    // so that another client reads back what was drawn.
    static void server_has_caught_up() {
        pm::core::Core* core = pm::core::core();
        auto* x = core != nullptr ? dynamic_cast<pm::x11::X11Display*>(core->backend.get()) : nullptr;
        ASSERT_NE(x, nullptr) << "the PM layer does not run on the X11 backend";
        if (Display* d = x->display()) XSync(d, False);
    }

    std::vector<FONTMETRICS> fonts() {
        LONG want = 0;
        LONG total = GpiQueryFonts(hps_, QF_PUBLIC | QF_PRIVATE, nullptr, &want, 0, nullptr);
        EXPECT_GT(total, 0);
        std::vector<FONTMETRICS> list(static_cast<std::size_t>(std::max<LONG>(total, 0)));
        want = total;
        EXPECT_EQ(GpiQueryFonts(hps_, QF_PUBLIC | QF_PRIVATE, nullptr, &want, static_cast<LONG>(sizeof(FONTMETRICS)),
                                list.data()),
                  0);
        list.resize(static_cast<std::size_t>(std::max<LONG>(want, 0)));
        return list;
    }

    Xvfb server_;
    HAB hab_ = NULLHANDLE;
    HMQ hmq_ = NULLHANDLE;
    HWND hwnd_ = NULLHANDLE;
    HDC hdc_ = NULLHANDLE;
    HPS hps_ = NULLHANDLE;
};

TEST_F(PmOnX11, FontListHasTheDisplaysBitmapFontsAndMarksOutlineOnes) {
    LONG hres = 0, vres = 0;
    ASSERT_TRUE(DevQueryCaps(hdc_, CAPS_HORIZONTAL_FONT_RES, 1, &hres));
    ASSERT_TRUE(DevQueryCaps(hdc_, CAPS_VERTICAL_FONT_RES, 1, &vres));
    EXPECT_EQ(hres, 100);  // Xvfb's default screen: 1024 pels on 260 mm
    EXPECT_EQ(vres, 100);

    // The viewer's rule: a usable font is not outline and made for the
    // device context's font resolution.
    std::map<std::string, std::set<int>> usable;  // face -> whole points
    int outline = 0, otherRes = 0;
    for (const FONTMETRICS& fm : fonts()) {
        if (fm.fsDefn & FM_DEFN_OUTLINE) {
            ++outline;
            continue;
        }
        EXPECT_GT(fm.sNominalPointSize, 0) << fm.szFacename;
        EXPECT_GT(fm.lMaxBaselineExt, 0) << fm.szFacename;
        if (fm.sXDeviceRes != hres || fm.sYDeviceRes != vres) {
            EXPECT_EQ(fm.sXDeviceRes, 75) << fm.szFacename;
            ++otherRes;
            continue;
        }
        usable[fm.szFacename].insert(fm.sNominalPointSize / 10);
    }
    EXPECT_GT(outline, 0);
    EXPECT_GT(otherRes, 0);  // xfonts-75dpi is there, but not for this screen
    const std::set<int> adobe{8, 10, 12, 14, 18, 24};
    for (const char* face : {"courier", "helvetica", "times"}) EXPECT_EQ(usable[face], adobe) << face;
    EXPECT_TRUE(usable.count("fixed"));
}

TEST_F(PmOnX11, LogicalFontFromTheListBecomesTheCharacterSet) {
    const FONTMETRICS* courier = nullptr;
    auto list = fonts();
    for (const FONTMETRICS& fm : list)
        if (std::strcmp(fm.szFacename, "courier") == 0 && fm.sNominalPointSize == 120 && fm.sXDeviceRes == 100)
            courier = &fm;
    ASSERT_NE(courier, nullptr);
    FATTRS fat{};
    fat.usRecordLength = sizeof fat;
    fat.lMatch = courier->lMatch;
    std::strcpy(fat.szFacename, courier->szFacename);
    fat.lMaxBaselineExt = courier->lMaxBaselineExt;
    fat.lAveCharWidth = courier->lAveCharWidth;
    fat.fsType = FATTR_TYPE_FIXED;
    fat.fsFontUse = FATTR_FONTUSE_NOMIX;
    char name[] = "FontName";
    EXPECT_EQ(GpiCreateLogFont(hps_, name, 44, &fat), FONT_MATCH);
    ASSERT_TRUE(GpiSetCharSet(hps_, 44));
    EXPECT_EQ(GpiQueryCharSet(hps_), 44);
    FONTMETRICS now{};
    ASSERT_TRUE(GpiQueryFontMetrics(hps_, static_cast<LONG>(sizeof now), &now));
    EXPECT_STREQ(now.szFacename, "courier");
    EXPECT_EQ(now.sNominalPointSize, 120);
    EXPECT_EQ(now.lAveCharWidth, courier->lAveCharWidth);
    EXPECT_TRUE(now.fsType & FM_TYPE_FIXED);
    ASSERT_TRUE(GpiSetCharSet(hps_, LCID_DEFAULT));
    EXPECT_TRUE(GpiDeleteSetId(hps_, 44));
}

// Bold and italic selected in a logical font show: the face's own variants
// are drawn, with more ink for bold and a different shape for italic.
TEST_F(PmOnX11, SelectedBoldAndItalicAreDrawn) {
    const FONTMETRICS* helv = nullptr;
    auto list = fonts();
    for (const FONTMETRICS& fm : list)
        if (std::strcmp(fm.szFacename, "helvetica") == 0 && fm.sNominalPointSize == 120 && fm.sXDeviceRes == 100)
            helv = &fm;
    ASSERT_NE(helv, nullptr);
    WinShowWindow(hwnd_, TRUE);
    QMSG q;
    while (WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);

    pm::x11::testing::XClient observer(server_.display());
    Display* look = observer.dpy();
    ASSERT_NE(look, nullptr);
    const Window w = observer.find_top_level("fonts");
    ASSERT_NE(w, 0u);

    auto draw = [&](USHORT selection) {
        FATTRS fat{};
        fat.usRecordLength = sizeof fat;
        fat.fsSelection = selection;
        fat.lMatch = helv->lMatch;
        std::strcpy(fat.szFacename, helv->szFacename);
        char name[] = "FontName";
        EXPECT_EQ(GpiCreateLogFont(hps_, name, 44, &fat), FONT_MATCH);
        EXPECT_TRUE(GpiSetCharSet(hps_, 44));
        RECTL r{0, 0, 200, 100};
        WinFillRect(hps_, &r, CLR_WHITE);
        WinDrawText(hps_, -1, "HHHHHH", &r, CLR_BLACK, CLR_WHITE, DT_LEFT | DT_TOP);
        GpiSetCharSet(hps_, LCID_DEFAULT);
        GpiDeleteSetId(hps_, 44);
        // Waiting for input sends the drawing to the server; after a round
        // trip on the PM layer's connection it is all on the window.
        while (WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);
        server_has_caught_up();
        std::string bits;
        int ink = 0;
        XImage* img = XGetImage(look, w, 0, 0, 200, 100, AllPlanes, ZPixmap);
        EXPECT_NE(img, nullptr);
        if (img == nullptr) return std::pair{ink, bits};
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                bool dark = (XGetPixel(img, x, y) & 0xFFFFFF) != 0xFFFFFF;
                bits += dark ? '#' : '.';
                ink += dark;
            }
        XDestroyImage(img);
        return std::pair{ink, bits};
    };
    auto [plainInk, plain] = draw(0);
    auto [boldInk, bold] = draw(FATTR_SEL_BOLD);
    auto [italicInk, italic] = draw(FATTR_SEL_ITALIC);
    EXPECT_GT(plainInk, 0);
    EXPECT_GT(boldInk, plainInk);
    EXPECT_GT(italicInk, 0);
    EXPECT_NE(italic, plain);
    EXPECT_EQ(observer.error_report(), "");
}

TEST_F(PmOnX11, FontThatNoLongerLoadsFailsThePmWay) {
    const FONTMETRICS* courier = nullptr;
    auto list = fonts();
    for (const FONTMETRICS& fm : list)
        if (std::strcmp(fm.szFacename, "courier") == 0 && fm.sNominalPointSize == 100 && fm.sXDeviceRes == 100)
            courier = &fm;
    ASSERT_NE(courier, nullptr);
    // Another client takes the font directories away after the list was read:
    // only the server's built-in fonts remain.
    Display* other = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(other, nullptr);
    char builtins[] = "built-ins";
    char* path[] = {builtins};
    XSetFontPath(other, path, 1);
    XSync(other, False);
    XCloseDisplay(other);

    FATTRS fat{};
    fat.usRecordLength = sizeof fat;
    fat.lMatch = courier->lMatch;
    std::strcpy(fat.szFacename, courier->szFacename);
    char name[] = "FontName";
    WinGetLastError(hab_);
    EXPECT_EQ(GpiCreateLogFont(hps_, name, 44, &fat), GPI_ERROR);
    EXPECT_EQ(WinGetLastError(hab_), PMERR_FONT_NOT_LOADED);
    EXPECT_FALSE(GpiSetCharSet(hps_, 44));
    // Window texts still draw in the server's built-in font.
    FONTMETRICS now{};
    EXPECT_TRUE(GpiQueryFontMetrics(hps_, static_cast<LONG>(sizeof now), &now));
    WinShowWindow(hwnd_, TRUE);
    HPS ps = WinGetPS(hwnd_);
    RECTL r{0, 0, 200, 100};
    EXPECT_NE(WinDrawText(ps, -1, "still drawn", &r, CLR_BLACK, CLR_WHITE, DT_LEFT), 0);
    WinReleasePS(ps);
}

TEST_F(PmOnX11, LostDisplayEndsTheMessageLoopWithoutACrash) {
    WinShowWindow(hwnd_, TRUE);
    QMSG q;
    // Let the first paint through, then take the server away.
    while (WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);
    server_.stop();
    auto t0 = std::chrono::steady_clock::now();
    while (WinGetMsg(hab_, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab_, &q);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, pm::x11::testing::kWaitLimit);
    // Later calls fail or do nothing, but never crash.
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "X11GpiTest", "late", WS_VISIBLE, 0, 0, 50, 50, NULLHANDLE, HWND_TOP, 2,
                              nullptr, nullptr),
              NULLHANDLE);
    RECTL r{0, 0, 10, 10};
    WinInvalidateRect(hwnd_, &r, FALSE);
    WinSetWindowText(hwnd_, "still here");
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, hwnd_, "text", "caption", 0, MB_OK), MBID_ERROR);
}

}  // namespace
