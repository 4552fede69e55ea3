// Window texts are bytes of code page 850, the viewer's code page. The X
// server wants Latin-1 (WM_NAME, 8-bit fonts), UTF-8 (_NET_WM_NAME) or
// UCS-2 (ISO 10646 fonts); these convert.
#pragma once

#include <string>
#include <string_view>

namespace pm::x11 {

// The Unicode character of a code page 850 byte.
char16_t cp850_to_unicode(unsigned char c);

std::u16string cp850_to_ucs2(std::string_view text);
std::string cp850_to_utf8(std::string_view text);
// Characters that Latin-1 lacks (box drawing, shading) become '?'.
std::string cp850_to_latin1(std::string_view text);

}  // namespace pm::x11
