// XLFD name parsing and the catalogue rules, from listed names alone.
#include <gtest/gtest.h>

#include "x11_fonts.h"
#include "x11_xlfd.h"

namespace pm::x11 {
namespace {

// Follows font names from parsing to the font list, using strings only, so no server is needed. A
// name is split into fields, and those fields tell whether the font is bold, italic, fixed-pitch
// or scalable. The catalogue then groups the parsed names into entries and picks a name for each
// variant. Screen resolution is tested separately, as it depends only on the width in pels and
// millimetres.
TEST(Xlfd, ParsesAllFourteenFields) {
    auto x = parse_xlfd("-adobe-courier-bold-o-normal--14-100-100-100-m-90-iso8859-1");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->foundry, "adobe");
    EXPECT_EQ(x->family, "courier");
    EXPECT_TRUE(x->bold());
    // Slant "o" is oblique, which counts as italic.
    EXPECT_TRUE(x->italic());
    EXPECT_EQ(x->pixelSize, 14);
    // Point size is kept in tenths: 100 means 10 points, which at 100 dpi is 10 * 100 / 72, or
    // about 14 pels.
    EXPECT_EQ(x->pointSize, 100);
    EXPECT_EQ(x->resX, 100);
    EXPECT_EQ(x->resY, 100);
    EXPECT_TRUE(x->fixedPitch());
    // Still in tenths of a pel, as the name gives it.
    EXPECT_EQ(x->averageWidth, 90);
    EXPECT_EQ(x->registry, "iso8859");
    EXPECT_EQ(x->encoding, "1");
    EXPECT_FALSE(x->scalable());
    // Writing the fields back must give the same name, including the empty style field between the
    // two hyphens.
    EXPECT_EQ(format_xlfd(*x), "-adobe-courier-bold-o-normal--14-100-100-100-m-90-iso8859-1");

    // Family names may hold blanks; the additional style may be set.
    auto y = parse_xlfd("-b&h-lucida-medium-r-normal-sans-12-120-75-75-p-71-iso8859-1");
    ASSERT_TRUE(y);
    EXPECT_EQ(y->addstyle, "sans");
    EXPECT_FALSE(y->fixedPitch());
    auto z = parse_xlfd("-adobe-new century schoolbook-medium-r-normal--10-100-75-75-p-60-iso8859-1");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->family, "new century schoolbook");
}

TEST(Xlfd, RejectsAliasesAndMalformedNames) {
    // Aliases lack the leading hyphen, and the names made of plain words or letters have too few
    // fields or, with fifteen, too many. The others have a non-number or a matrix as pixel size,
    // or a doubled hyphen before 70, which splits off an extra empty field rather than making a
    // negative width.
    for (const char* bad : {"fixed", "6x13", "", "-adobe-courier", "-a-b-c-d-e-f-g-h-i-j-k-l-m-n-o",
                            "-misc-fixed-medium-r-normal--x-120-75-75-c-70-iso8859-1",
                            "-misc-fixed-medium-r-normal--[13 0 0 13]-120-75-75-c-70-iso8859-1",
                            "-misc-fixed-medium-r-normal--13-120-75-75-c--70-iso8859-1"})
        EXPECT_FALSE(parse_xlfd(bad)) << bad;
}

TEST(Xlfd, ScalableNamesAndDefaultInstancesAreOutline) {
    EXPECT_TRUE(parse_xlfd("-adobe-courier-medium-r-normal--0-0-75-75-m-0-iso8859-1")->scalable());
    // The server lists scalable fonts at a default size with average width 0.
    EXPECT_TRUE(parse_xlfd("-adobe-courier-medium-r-normal--17-120-100-100-m-0-iso8859-1")->scalable());
}

TEST(FontResolution, FollowsTheScreenSize) {
    struct Case {
        // The resolution is px * 25.4 / mm, taken to the nearer of 75 and 100, with the border at
        // 87.5. A width of 1280 pels on 372 mm gives 87.4 and so 75, while 1920 on 508 gives 96
        // and so 100. A screen without a known size gets 100.
        int px, mm, res;
    } cases[] = {{1024, 260, 100},
                 {1024, 347, 75},
                 {1280, 372, 75},
                 {1920, 508, 100},
                 {1024, 297, 100} /* 87.6 dpi */,
                 {1024, 298, 75} /* 87.3 dpi */,
                 {0, 0, 100}};
    for (auto c : cases) EXPECT_EQ(font_resolution(c.px, c.mm), c.res) << c.px << "/" << c.mm;
}

TEST(Catalog, OneEntryPerFaceSizeAndResolutionWithVariants) {
    // These fifteen names make six entries: the repeated name adds nothing, the alias cannot be
    // parsed, and the two scalable courier names share one entry.
    std::vector<std::string> names = {
        "-adobe-courier-medium-r-normal--12-120-75-75-m-70-iso8859-1",
        "-adobe-courier-bold-r-normal--12-120-75-75-m-70-iso8859-1",
        "-adobe-courier-medium-o-normal--12-120-75-75-m-70-iso8859-1",
        "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1",
        "-adobe-courier-medium-r-normal--12-120-75-75-m-70-iso8859-1",  // listed twice
        "-adobe-courier-medium-r-normal--10-100-75-75-m-60-iso8859-1",
        "-adobe-courier-medium-r-normal--14-100-100-100-m-90-iso8859-1",
        "-adobe-courier-medium-r-normal--0-0-75-75-m-0-iso8859-1",
        "-adobe-courier-medium-r-normal--17-120-100-100-m-0-iso8859-1",
        "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1",
        "-misc-fixed-medium-r-normal--13-120-75-75-c-80-iso8859-1",
        "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1",
        "-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1",
        "-misc-fixed-bold-r-normal--15-140-75-75-c-90-iso8859-1",
        "fixed",
    };
    auto cat = build_catalog(names, nullptr);
    struct Want {
        const char* face;
        int point, res;
        bool outline;
        // A variant that the names do not offer repeats the regular name, so a caller always has a
        // font to load. Courier at 10 points has one name for all three, while fixed at 12 points
        // has its own bold but no italic.
        const char *regular, *bold, *italic;
    } want[] = {
        {"courier", 100, 75, false, "-adobe-courier-medium-r-normal--10-100-75-75-m-60-iso8859-1",
         "-adobe-courier-medium-r-normal--10-100-75-75-m-60-iso8859-1",
         "-adobe-courier-medium-r-normal--10-100-75-75-m-60-iso8859-1"},
        {"courier", 100, 100, false, "-adobe-courier-medium-r-normal--14-100-100-100-m-90-iso8859-1",
         "-adobe-courier-medium-r-normal--14-100-100-100-m-90-iso8859-1",
         "-adobe-courier-medium-r-normal--14-100-100-100-m-90-iso8859-1"},
        {"courier", 120, 75, false, "-adobe-courier-medium-r-normal--12-120-75-75-m-70-iso8859-1",
         "-adobe-courier-bold-r-normal--12-120-75-75-m-70-iso8859-1",
         "-adobe-courier-medium-o-normal--12-120-75-75-m-70-iso8859-1"},
        // The plain normal-width font wins; the narrower tie goes by name.
        {"fixed", 120, 75, false, "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1",
         "-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1",
         "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1"},
        // Only a bold font of this size: it stands in for the plain one.
        {"fixed", 140, 75, false, "-misc-fixed-bold-r-normal--15-140-75-75-c-90-iso8859-1",
         "-misc-fixed-bold-r-normal--15-140-75-75-c-90-iso8859-1",
         "-misc-fixed-bold-r-normal--15-140-75-75-c-90-iso8859-1"},
        {"courier", 0, 75, true, "-adobe-courier-medium-r-normal--0-0-75-75-m-0-iso8859-1",
         "-adobe-courier-medium-r-normal--0-0-75-75-m-0-iso8859-1",
         "-adobe-courier-medium-r-normal--0-0-75-75-m-0-iso8859-1"},
    };
    // The order is part of the check: bitmap fonts come first, by face, point size and resolution,
    // and outline fonts follow. The loop below indexes both arrays together, so the test must stop
    // here if their sizes differ.
    ASSERT_EQ(cat.size(), std::size(want));
    for (std::size_t i = 0; i < cat.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cat[i].face, want[i].face);
        EXPECT_EQ(cat[i].pointSize, want[i].point);
        EXPECT_EQ(cat[i].resX, want[i].res);
        EXPECT_EQ(cat[i].resY, want[i].res);
        EXPECT_EQ(cat[i].outline, want[i].outline);
        EXPECT_EQ(cat[i].variants.regular, want[i].regular);
        EXPECT_EQ(cat[i].variants.bold, want[i].bold);
        EXPECT_EQ(cat[i].variants.italic, want[i].italic);
    }
    EXPECT_EQ(cat[2].variants.boldItalic, "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1");
    // The flag describes the regular name of the entry. Entry 4 has only a bold font to offer,
    // whereas entry 2 has a bold variant beside a plain regular one.
    EXPECT_TRUE(cat[4].bold);
    EXPECT_FALSE(cat[2].bold);
    EXPECT_TRUE(cat[3].fixedPitch);
    // The catalogue holds whole pels, so the 70 tenths in the name become 7.
    EXPECT_EQ(cat[3].averageWidth, 7);
}

}  // namespace
}  // namespace pm::x11
