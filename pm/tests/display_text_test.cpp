// What a window text shows: UTF-8 when it is UTF-8, else code page 850; tabs
// kept; control characters as caret marks.
#include <gtest/gtest.h>

#include <string>

#include "pm/display_text.h"

namespace {

using pm::text::Encoding;

std::u32string shown(const std::string& s) { return pm::text::shown_characters(s); }

TEST(DisplayText, EachTextIsReadAsUtf8OnlyWhenItIsUtf8) {
    const std::string cut511 = [] {
        // 170 three-byte characters and the first byte of another: 511 bytes
        // cut in the middle of a character, as a long line is split.
        std::string s;
        for (int i = 0; i < 170; ++i) s += "\xE2\x82\xAC";
        return s + "\xE2";
    }();
    ASSERT_EQ(cut511.size(), 511u);
    // The invalid sequences show where the border lies. C0 AF would decode to 2F, which fits in
    // one byte, so it is refused and read as two code page characters. A cut character becomes one
    // U+FFFD however many of its bytes are left, but only beside a whole multi-byte character;
    // ASCII alone does not count as a sign of UTF-8. A control character's mark is its code with
    // bit 40 hex flipped: 1B becomes ^[ and 7F becomes ^?. The NUL is appended separately with its
    // length given, and "b" is a literal of its own because \x80b would be read as one escape.
    struct Case {
        const char* what;
        std::string text;
        Encoding encoding;
        std::u32string shown;
    } cases[] = {
        {"ASCII", "plain", Encoding::Utf8, U"plain"},
        {"a-umlaut, euro and a tab", "\xC3\xA4 \xE2\x82\xAC\tx", Encoding::Utf8, U"\u00E4 \u20AC\tx"},
        {"four-byte character", "\xF0\x9F\x98\x80", Encoding::Utf8, U"\U0001F600"},
        {"code page 850 a-umlaut", "\x84nd", Encoding::Cp850, U"\u00E4nd"},
        {"code page 850 box drawing", "\xC9\xCD\xBB", Encoding::Cp850, U"\u2554\u2550\u2557"},
        {"overlong slash", "\xC0\xAF", Encoding::Cp850, U"\u2514\u00BB"},
        {"overlong three-byte NUL", "\xE0\x80\x80", Encoding::Cp850, U"\u00D3\u00C7\u00C7"},
        {"lone high surrogate", "\xED\xA0\x80", Encoding::Cp850, U"\u00DD\u00E1\u00C7"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Encoding::Cp850, U"\u00B6\u00C9\u00C7\u00C7"},
        {"stray continuation inside",
         "a\x80"
         "b",
         Encoding::Cp850, U"a\u00C7b"},
        {"start of a character cut off at the end, after a whole one", "\xC3\xA4\xE2\x82", Encoding::Utf8,
         U"\u00E4\uFFFD"},
        {"end of a character cut off at the start", "\x82\xAC\xC3\xA4", Encoding::Utf8, U"\uFFFD\u00E4"},
        {"a cut piece alone is no UTF-8", "ab\xE2\x82", Encoding::Cp850, U"ab\u00D4\u00E9"},
        {"control characters", std::string("a\x1B[1m\x7F\r", 7) + std::string(1, '\0'), Encoding::Utf8,
         U"a^[[1m^?^M^@"},
        {"C1 control in UTF-8", "\xC2\x85", Encoding::Utf8, U"\uFFFD"},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a failure, and the row's description tells them
        // apart.
        EXPECT_EQ(pm::text::encoding_of(c.text), c.encoding) << c.what;
        EXPECT_EQ(shown(c.text), c.shown) << c.what;
    }
    EXPECT_EQ(pm::text::encoding_of(cut511), Encoding::Utf8);
    const std::u32string s = shown(cut511);
    // 170 euro signs and one replacement for the lone first byte. ASSERT, because the lines below
    // index into the string.
    ASSERT_EQ(s.size(), 171u);
    EXPECT_EQ(s[0], U'\u20AC');
    EXPECT_EQ(s.back(), pm::text::kReplacement);
}

TEST(DisplayText, CopiedTextIsUtf8ByTheSameReading) {
    EXPECT_EQ(pm::text::to_utf8("\xC3\xA4\t\xE2\x82\xAC"), "\xC3\xA4\t\xE2\x82\xAC");
    // Neither byte can start a UTF-8 character, so both are read in code page 850, as a-umlaut and
    // u-umlaut, and written as two bytes each.
    EXPECT_EQ(pm::text::to_utf8("\x84\x81"), "\xC3\xA4\xC3\xBC");
    // The two bytes left of the second euro sign come out as a single U+FFFD, which is EF BF BD.
    EXPECT_EQ(pm::text::to_utf8("\xE2\x82\xAC\xE2\x82"), "\xE2\x82\xAC\xEF\xBF\xBD");
}

// Ignoring case: the capitals of the letters code page 850 and Latin-1 hold
// fold to their small letters; what has no small letter stays.
TEST(DisplayText, CaseFoldsForLatin1AndCodePage850Letters) {
    // Most pairs lie 20 hex apart, as C4 and E4 do, but the rule has exceptions. D7 and F7 are
    // that far apart too and are signs, not letters, and U+0178 folds down to FF. The characters
    // '@' and '[' stand just outside A to Z and catch a range that is one too wide.
    struct Case {
        char32_t c, folded;
    } cases[] = {
        {U'A', U'a'},           {U'Z', U'z'},           {U'a', U'a'},           {U'@', U'@'},
        {U'[', U'['},           {U'\u00C4', U'\u00E4'}, {U'\u00C0', U'\u00E0'}, {U'\u00DE', U'\u00FE'},
        {U'\u00D0', U'\u00F0'}, {U'\u00D8', U'\u00F8'}, {U'\u0178', U'\u00FF'}, {U'\u00D7', U'\u00D7'},
        {U'\u00DF', U'\u00DF'}, {U'\u00F7', U'\u00F7'}, {U'\u0131', U'\u0131'}, {U'\u0192', U'\u0192'},
        {U'\u00B5', U'\u00B5'}, {U'\u2554', U'\u2554'}, {U'\u00E4', U'\u00E4'},
    };
    for (const Case& c : cases) EXPECT_EQ(pm::text::fold_case(c.c), c.folded) << std::hex << static_cast<unsigned>(c.c);
}

}  // namespace
