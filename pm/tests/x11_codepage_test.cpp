// Code page 850 texts as the X server wants them.
#include <gtest/gtest.h>

#include "x11_codepage.h"

namespace pm::x11 {
namespace {

TEST(CodePage850, ConvertsToUnicodeUtf8AndLatin1) {
    struct Case {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {{'A', u'A'},  {0x7F, 0x7F}, {0x80, u'Ç'}, {0x82, u'é'}, {0x9B, u'ø'}, {0x9F, u'ƒ'},  {0xB0, u'░'},
                 {0xC4, u'─'}, {0xD5, u'ı'}, {0xE1, u'ß'}, {0xF2, u'‗'}, {0xFE, u'■'}, {0xFF, 0x00A0}};
    for (auto c : cases) EXPECT_EQ(cp850_to_unicode(c.byte), c.unicode) << int(c.byte);

    EXPECT_EQ(cp850_to_utf8("Caf\x82"), "Caf\xC3\xA9");
    EXPECT_EQ(cp850_to_utf8("\xC4\xB3"), "\xE2\x94\x80\xE2\x94\x82");  // box drawing
    EXPECT_EQ(cp850_to_latin1("Caf\x82 \x9C"), "Caf\xE9 \xA3");
    EXPECT_EQ(cp850_to_latin1("\xC4\xDB"), "??");
    EXPECT_EQ(cp850_to_ucs2("a\x80"), (std::u16string{u'a', u'Ç'}));
}

}  // namespace
}  // namespace pm::x11
