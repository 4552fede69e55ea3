// The characters a window text shows. Texts are bytes from outside (a snoop
// pipe carries whatever the watched session writes): a text that is UTF-8 is
// read as UTF-8, any other as code page 850, the program's own code page.
// Tabs are kept for the drawing to advance to the next tab stop; every other
// control character becomes a visible mark in caret form ("^[" for ESC, "^@"
// for NUL, "^?" for DEL), so nothing of the text is silently lost.
#pragma once

#include <string>
#include <string_view>

namespace pm::text {

// A tab advances to the next multiple of this many blank widths from the
// text's start.
inline constexpr int kTabColumns = 8;
// Shown for a character the text does not encode (a piece of a UTF-8
// character cut off at the text's edge, a C1 control).
inline constexpr char32_t kReplacement = 0xFFFD;

enum class Encoding { Utf8, Cp850 };

// Utf8 when the text is UTF-8: well formed (no overlong forms, no surrogates,
// nothing above U+10FFFF), except that a text of which a piece was cut off,
// the end of a character at its start or the start of one at its end, still
// counts when it holds a whole multibyte character besides. Cp850 otherwise;
// a text of ASCII only is either, and reads as Utf8.
Encoding encoding_of(std::string_view text);

// The characters shown for the text, one per drawn glyph; tab stays U+0009.
std::u32string shown_characters(std::string_view text);

// The character as text that ignores case compares it: capitals of ASCII,
// of Latin-1 (which holds every letter of code page 850 that has a capital)
// and Y-diaeresis become small letters; every other character stays.
char32_t fold_case(char32_t c);

// The text as UTF-8 by the same reading (for the selections other programs
// paste from), with tabs kept and control characters as they are.
std::string to_utf8(std::string_view text);

}  // namespace pm::text
