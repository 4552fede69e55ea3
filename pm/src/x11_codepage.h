// Window texts are bytes of code page 850, the viewer's code page. The X
// server wants Latin-1 (WM_NAME, 8-bit fonts), UTF-8 (_NET_WM_NAME) or
// UCS-2 (ISO 10646 fonts); these convert.
#pragma once

#include <string>
#include <string_view>

namespace pm::x11 {

// The Unicode character of a code page 850 byte.
char16_t cp850_to_unicode(unsigned char c);

// The code page 850 byte of a Unicode character, 0 when the code page lacks
// it (0 itself included).
unsigned char unicode_to_cp850(char32_t u);

std::u16string cp850_to_ucs2(std::string_view text);
std::string cp850_to_utf8(std::string_view text);
// Characters that Latin-1 lacks (box drawing, shading) become '?'.
std::string cp850_to_latin1(std::string_view text);

}  // namespace pm::x11
