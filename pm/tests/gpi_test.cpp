// Presentation spaces, fonts and device capabilities on the headless backend.
#include <cstring>
#include <string>
#include <vector>

#include "headless_fixture.h"

namespace {

// Exercises presentation spaces, font queries, logical fonts and device capabilities against a
// window on the headless backend. The fixture builds a chain in which each step needs the one
// before it: window class, window, device context, then a presentation space associated with that
// context. Tests take font metrics from the fixture's list, turn an entry into a logical font
// under a numeric id, select the id and read back metrics or recorded drawing operations. Error
// paths check refused ids, handles, counts and font loads.
MRESULT PlainProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

class Gpi : public HeadlessPm {
protected:
    void SetUp() override {
        // The base class goes first because it creates the anchor block in hab, which the calls
        // below pass on.
        HeadlessPm::SetUp();
        WinRegisterClass(hab, "Plain", PlainProc, 0, 0);
        hwnd = WinCreateWindow(HWND_DESKTOP, "Plain", "", WS_VISIBLE, 0, 0, 200, 100, NULLHANDLE, HWND_TOP, 1, nullptr,
                               nullptr);
        hdc = WinOpenWindowDC(hwnd);
        SIZEL size{0, 0};
        hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        ASSERT_NE(hps, static_cast<HPS>(GPI_ERROR));
    }
    // Asks twice: with a count of 0 the call stores nothing and returns how many fonts remain,
    // which is the total. The second call offers that many slots, so it must return 0 left over
    // and leave n at the total.
    std::vector<FONTMETRICS> fonts() {
        LONG n = 0;
        LONG total = GpiQueryFonts(hps, QF_PUBLIC | QF_PRIVATE, nullptr, &n, 0, nullptr);
        std::vector<FONTMETRICS> v(static_cast<std::size_t>(total));
        n = total;
        EXPECT_EQ(GpiQueryFonts(hps, QF_PUBLIC | QF_PRIVATE, nullptr, &n, sizeof(FONTMETRICS), v.data()), 0);
        EXPECT_EQ(n, total);
        return v;
    }
    HWND hwnd = NULLHANDLE;
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
};

TEST_F(Gpi, FontListIsTheDocumentedSetWithResolutionsAndOutlineMarked) {
    const auto list = fonts();
    ASSERT_EQ(list.size(), 11u);
    EXPECT_STREQ(list[0].szFacename, "System");
    EXPECT_STREQ(list[1].szFacename, "Courier");
    EXPECT_EQ(list[1].sNominalPointSize, 80);
    EXPECT_EQ(list[1].fsType & FM_TYPE_FIXED, FM_TYPE_FIXED);
    EXPECT_EQ(list[4].sXDeviceRes, 75);
    EXPECT_EQ(list[10].fsDefn & FM_DEFN_OUTLINE, FM_DEFN_OUTLINE);
    LONG caps[2] = {};
    ASSERT_TRUE(DevQueryCaps(hdc, CAPS_HORIZONTAL_FONT_RES, 2, caps));
    EXPECT_EQ(caps[0], 100);
    EXPECT_EQ(caps[1], 100);
    EXPECT_FALSE(DevQueryCaps(0x999, CAPS_HORIZONTAL_FONT_RES, 1, caps));
    // Asking for fewer than exist reports how many are left.
    FONTMETRICS two[2];
    LONG want = 2;
    // Two slots and one font left over mean that three public fonts match "Helv".
    EXPECT_EQ(GpiQueryFonts(hps, QF_PUBLIC, "Helv", &want, sizeof(FONTMETRICS), two), 1);
    EXPECT_EQ(want, 2);
    LONG bad = -1;
    EXPECT_EQ(GpiQueryFonts(hps, QF_PUBLIC, nullptr, &bad, sizeof(FONTMETRICS), two), GPI_ALTERROR);
}

TEST_F(Gpi, LogicalFontBecomesTheCharSetAndItsMetrics) {
    const auto list = fonts();
    const FONTMETRICS& courier12 = list[3];
    ASSERT_EQ(courier12.sNominalPointSize, 120);
    FATTRS fa{};
    fa.usRecordLength = sizeof(FATTRS);
    // The match number, taken from a listed font, is what makes the creation below answer
    // FONT_MATCH rather than FONT_DEFAULT.
    fa.lMatch = courier12.lMatch;
    std::strcpy(fa.szFacename, courier12.szFacename);
    fa.lMaxBaselineExt = courier12.lMaxBaselineExt;
    fa.lAveCharWidth = courier12.lAveCharWidth;
    char name[] = "FontName";
    EXPECT_EQ(GpiCreateLogFont(hps, name, 44, &fa), FONT_MATCH);
    EXPECT_EQ(GpiCreateLogFont(hps, name, 44, &fa), GPI_ERROR);  // id in use
    EXPECT_EQ(GpiQueryCharSet(hps), LCID_DEFAULT);
    // Creating the font did not select it, as the query above still gave LCID_DEFAULT. From here
    // the metrics describe Courier 12, with its size in tenths of a point: 120.
    ASSERT_TRUE(GpiSetCharSet(hps, 44));
    EXPECT_EQ(GpiQueryCharSet(hps), 44);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    EXPECT_STREQ(fm.szFacename, "Courier");
    EXPECT_EQ(fm.sNominalPointSize, 120);
    EXPECT_EQ(fm.lMaxBaselineExt, courier12.lMaxBaselineExt);
    EXPECT_FALSE(GpiDeleteSetId(hps, 44));  // still selected
    // A selected id can't be deleted, so the default set has to be selected before the deletion
    // can succeed.
    ASSERT_TRUE(GpiSetCharSet(hps, LCID_DEFAULT));
    EXPECT_TRUE(GpiDeleteSetId(hps, 44));
    EXPECT_FALSE(GpiDeleteSetId(hps, 44));
    EXPECT_FALSE(GpiSetCharSet(hps, 45));
    EXPECT_TRUE(GpiSetCharMode(hps, CM_MODE2));
    SIZEF box{MAKEFIXED(8, 0), MAKEFIXED(12, 0)};
    EXPECT_TRUE(GpiSetCharBox(hps, &box));
    EXPECT_FALSE(GpiQueryFontMetrics(hps, 0, &fm));
}

TEST_F(Gpi, FontThatFailsToLoadIsAnError) {
    pm::headless::fail_font_loads(true);
    FATTRS fa{};
    fa.usRecordLength = sizeof(FATTRS);
    std::strcpy(fa.szFacename, "Helv");
    char name[] = "FontName";
    EXPECT_EQ(GpiCreateLogFont(hps, name, 10, &fa), GPI_ERROR);
    // The last error is read straight after the failed creation, before another call could replace
    // it.
    EXPECT_EQ(WinGetLastError(hab), PMERR_FONT_NOT_LOADED);
    // An unknown face falls back to the default font.
    pm::headless::fail_font_loads(false);
    std::strcpy(fa.szFacename, "No Such Face");
    EXPECT_EQ(GpiCreateLogFont(hps, name, 11, &fa), FONT_DEFAULT);
}

TEST_F(Gpi, TextDrawnInTheSelectedFont) {
    const auto list = fonts();
    FATTRS fa{};
    fa.usRecordLength = sizeof(FATTRS);
    fa.lMatch = list[6].lMatch;  // Helv 10
    std::strcpy(fa.szFacename, "Helv");
    char name[] = "FontName";
    ASSERT_EQ(GpiCreateLogFont(hps, name, 102, &fa), FONT_MATCH);
    GpiSetCharSet(hps, 102);
    // Clearing just before drawing makes the operation count below belong to this one WinDrawText
    // call.
    pm::headless::clear_drawing();
    RECTL r{0, 0, 200, 100};
    WinDrawText(hps, -1, "hello", &r, CLR_BLACK, CLR_WHITE, DT_LEFT);
    const auto& ops = pm::headless::drawing();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].face, "Helv");
    // Sizes are in tenths of a point, so Helv 10 is recorded as 100.
    EXPECT_EQ(ops[0].point_tenths, 100);
    EXPECT_FALSE(ops[0].bold);

    // A selected weight and slant the listed font lacks are asked of the backend.
    fa.fsSelection = FATTR_SEL_BOLD | FATTR_SEL_ITALIC;
    // Id 102 is still in use, so the second font needs an id of its own. The match number stays in
    // fa, and the added weight and slant do not stop the result from being FONT_MATCH.
    ASSERT_EQ(GpiCreateLogFont(hps, name, 103, &fa), FONT_MATCH);
    GpiSetCharSet(hps, 103);
    pm::headless::clear_drawing();
    WinDrawText(hps, -1, "bold", &r, CLR_BLACK, CLR_WHITE, DT_LEFT);
    ASSERT_EQ(pm::headless::drawing().size(), 1u);
    EXPECT_EQ(pm::headless::drawing()[0].face, "Helv");
    EXPECT_TRUE(pm::headless::drawing()[0].bold);
    EXPECT_TRUE(pm::headless::drawing()[0].italic);
}

TEST_F(Gpi, DestroyedPresentationSpaceIsRefused) {
    EXPECT_TRUE(GpiDestroyPS(hps));
    EXPECT_FALSE(GpiDestroyPS(hps));
    FONTMETRICS fm;
    // The stale handle is refused by each query in that query's own way: FALSE here, GPI_ERROR for
    // the character set.
    EXPECT_FALSE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    EXPECT_EQ(GpiQueryCharSet(hps), GPI_ERROR);
    SIZEL size{0, 0};
    EXPECT_EQ(GpiCreatePS(hab, 0x4444, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC), static_cast<HPS>(GPI_ERROR));
}

}  // namespace
