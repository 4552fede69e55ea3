/*
 * Decides whether a piece of text is UTF-8 or code page 850 and converts it, either to characters
 * for display or to UTF-8. Both conversions ask encoding_of first, and the UTF-8 walk relies on
 * that check instead of testing the bytes again. The piece may be cut out of a longer text, so an
 * incomplete character at either edge is allowed for and becomes one replacement character. Case
 * folding is separate and works on single characters.
 */
#include "pm/display_text.h"

#include "x11_codepage.h"

namespace pm::text {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that
// cannot start one.
int sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and F5 upwards only characters above U+10FFFF, so
    // they give 0 like continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether bytes [1, n) of a sequence of length `len` can follow `lead`:
// the second byte's range rules out overlong forms, surrogates and
// characters above U+10FFFF.
bool valid_prefix(const unsigned char* p, int n, int len) {
    // n is less than len for a character cut off at the end; then only the bytes present are
    // checked.
    for (int i = 1; i < n; ++i) {
        if (!continuation(p[i])) return false;
        if (i == 1) {
            const unsigned char lead = p[0], b = p[1];
            if (len == 3 && lead == 0xE0 && b < 0xA0) return false;  // overlong
            if (len == 3 && lead == 0xED && b > 0x9F) return false;  // surrogate
            if (len == 4 && lead == 0xF0 && b < 0x90) return false;  // overlong
            if (len == 4 && lead == 0xF4 && b > 0x8F) return false;  // above U+10FFFF
        }
    }
    return true;
}

char32_t decode(const unsigned char* p, int len) {
    if (len == 1) return p[0];
    // The shift keeps the lead byte's payload: for length 3 the mask is 0x0F. E2 82 AC gives 0x2,
    // then 0x82, then 0x20AC.
    char32_t c = p[0] & (0x7F >> len);
    for (int i = 1; i < len; ++i) c = c << 6 | (p[i] & 0x3F);
    return c;
}

// Walks a UTF-8 text (its encoding already checked): `whole` gets each
// character, `cut` each cut piece at an edge.
template <typename Whole, typename Cut>
void walk_utf8(std::string_view text, Whole whole, Cut cut) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Up to three stray bytes in front belong to one character, so they are reported as one cut.
    if (i < n && continuation(p[i])) {
        while (i < n && continuation(p[i])) ++i;
        cut();
    }
    while (i < n) {
        // Not 0 after the check in encoding_of; on unchecked text a 0 would keep this loop from
        // advancing.
        const int len = sequence_length(p[i]);
        if (i + static_cast<std::size_t>(len) > n) {
            cut();
            break;
        }
        whole(decode(p + i, len));
        i += static_cast<std::size_t>(len);
    }
}

// The reverse of decode: U+00E9 becomes C3 (0xC0 | 3) and A9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Makes control characters visible: 0x1B becomes "^[" since 0x1B + 0x40 is '[', and a newline
// becomes "^J". One character may thus give two.
void append_shown(std::u32string& out, char32_t c) {
    if (c == U'\t') {
        out += c;
    } else if (c < 0x20 || c == 0x7F) {
        out += U'^';
        out += c == 0x7F ? U'?' : static_cast<char32_t>(c + 0x40);
    } else if (c >= 0x80 && c < 0xA0) {
        out += kReplacement;
    } else {
        out += c;
    }
}

}  // namespace

Encoding encoding_of(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // The end of a character cut off in front: at most three bytes.
    while (i < n && i < 3 && continuation(p[i])) ++i;
    // A fourth continuation byte in a row cannot be the rest of one character.
    if (i < n && continuation(p[i])) return Encoding::Cp850;
    const bool cut_in_front = i > 0;
    bool multibyte = false;
    while (i < n) {
        const int len = sequence_length(p[i]);
        if (len == 0) return Encoding::Cp850;
        const std::size_t have = std::min(n - i, static_cast<std::size_t>(len));
        if (!valid_prefix(p + i, static_cast<int>(have), len)) return Encoding::Cp850;
        // A cut lead byte alone is weak evidence: "caf" followed by E9 has no complete multibyte
        // character before it and is taken as code page 850.
        if (have < static_cast<std::size_t>(len)) {
            // The start of a character cut off at the end.
            return multibyte ? Encoding::Utf8 : Encoding::Cp850;
        }
        if (len > 1) multibyte = true;
        i += static_cast<std::size_t>(len);
    }
    // The same holds for a cut in front. Plain ASCII and empty text count as UTF-8.
    return cut_in_front && !multibyte ? Encoding::Cp850 : Encoding::Utf8;
}

std::u32string shown_characters(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    if (encoding_of(text) == Encoding::Utf8) {
        walk_utf8(
            text, [&](char32_t c) { append_shown(out, c); }, [&] { out += kReplacement; });
    } else {
        for (char c : text) append_shown(out, pm::x11::cp850_to_unicode(static_cast<unsigned char>(c)));
    }
    return out;
}

// Covers ASCII and Latin-1 capitals, which lie 0x20 below their small letters, so 0xC9 gives 0xE9.
// The multiplication sign sits among them and must be left out, or it would turn into the division
// sign. Other characters come back unchanged.
char32_t fold_case(char32_t c) {
    constexpr char32_t kCapitalYDiaeresis = 0x0178, kSmallYDiaeresis = 0x00FF, kTimes = 0x00D7;
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0x00C0 && c <= 0x00DE && c != kTimes) return c + 0x20;
    if (c == kCapitalYDiaeresis) return kSmallYDiaeresis;
    return c;
}

std::string to_utf8(std::string_view text) {
    if (encoding_of(text) == Encoding::Utf8) {
        std::string out;
        out.reserve(text.size());
        // Text without cut edges comes out byte for byte as it went in. Control characters are
        // kept here, unlike in shown_characters.
        walk_utf8(
            text, [&](char32_t c) { append_utf8(out, c); }, [&] { append_utf8(out, kReplacement); });
        return out;
    }
    return pm::x11::cp850_to_utf8(text);
}

}  // namespace pm::text
