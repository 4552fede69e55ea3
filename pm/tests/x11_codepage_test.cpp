// Code page 850 texts as the X server wants them.
#include <gtest/gtest.h>

#include "x11_codepage.h"
#include "x11_keys.h"

namespace pm::x11 {
namespace {

// Checks the table between code page 850 and Unicode in both directions, then the path from a
// pressed key to a byte. Forward conversion feeds the UTF-8, Latin-1 and UCS-2 forms of a text.
// The reverse lookup uses 0 for "no such character", and typed characters follow the same
// convention.
TEST(CodePage850, ConvertsToUnicodeUtf8AndLatin1) {
    struct Case {
        // 0xD5 is the dotless i here; code page 858 has the euro sign in that place.
        unsigned char byte;
        char16_t unicode;
    } cases[] = {{'A', u'A'},  {0x7F, 0x7F}, {0x80, u'Ç'}, {0x82, u'é'}, {0x9B, u'ø'}, {0x9F, u'ƒ'},  {0xB0, u'░'},
                 {0xC4, u'─'}, {0xD5, u'ı'}, {0xE1, u'ß'}, {0xF2, u'‗'}, {0xFE, u'■'}, {0xFF, 0x00A0}};
    for (auto c : cases) EXPECT_EQ(cp850_to_unicode(c.byte), c.unicode) << int(c.byte);

    EXPECT_EQ(cp850_to_utf8("Caf\x82"), "Caf\xC3\xA9");
    EXPECT_EQ(cp850_to_utf8("\xC4\xB3"), "\xE2\x94\x80\xE2\x94\x82");  // box drawing
    EXPECT_EQ(cp850_to_latin1("Caf\x82 \x9C"), "Caf\xE9 \xA3");
    // Neither character exists in Latin-1, so each becomes one question mark and the text keeps
    // its length.
    EXPECT_EQ(cp850_to_latin1("\xC4\xDB"), "??");
    EXPECT_EQ(cp850_to_ucs2("a\x80"), (std::u16string{u'a', u'Ç'}));
}

TEST(CodePage850, UnicodeCharactersGoBackToTheirByteOrToNone) {
    // Starts at 1 because a result of 0 means that no byte was found.
    for (int byte = 1; byte < 256; ++byte)
        EXPECT_EQ(unicode_to_cp850(cp850_to_unicode(static_cast<unsigned char>(byte))), byte) << byte;
    // U+1F600 does not fit in 16 bits, so it must not be cut down before the lookup.
    for (char32_t lacking : {U'\u20AC', U'\u0100', U'\u03B1', U'\U0001F600'})
        EXPECT_EQ(unicode_to_cp850(lacking), 0) << static_cast<unsigned>(lacking);
}

// What a key types is a byte of code page 850, the window texts' code page:
// XLookupString gives Latin-1, and nothing for characters beyond it.
TEST(CodePage850, TypedCharactersAreCodePage850Bytes) {
    struct Case {
        const char* name;
        KeySym sym;
        // Text and length stand for what XLookupString returned; when it is empty, the key symbol
        // alone decides, as 0x01002500 carries U+2500 and types 0xC4.
        const char* looked_up;
        int length;
        unsigned char typed;
    } cases[] = {
        {"ASCII letter", XK_a, "a", 1, 'a'},
        {"Return", XK_Return, "\r", 1, '\r'},
        {"a-umlaut", XK_adiaeresis, "\xE4", 1, 0x84},
        {"A-umlaut", XK_Adiaeresis, "\xC4", 1, 0x8E},
        {"sharp s", XK_ssharp, "\xDF", 1, 0xE1},
        {"pound", XK_sterling, "\xA3", 1, 0x9C},
        {"no-break space", XK_nobreakspace, "\xA0", 1, 0xFF},
        {"superscript one", XK_onesuperior, "\xB9", 1, 0xFB},
        {"dotless i", 0x02B9, "", 0, 0xD5},
        {"f with hook", 0x08F6, "", 0, 0x9F},
        {"Unicode key symbol of a box line", 0x01002500, "", 0, 0xC4},
        {"euro sign", XK_EuroSign, "", 0, 0},
        {"function key", XK_F3, "", 0, 0},
        {"several bytes", XK_a, "ab", 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(typed_character(c.sym, c.looked_up, c.length), c.typed) << c.name;
}

}  // namespace
}  // namespace pm::x11
