// X Logical Font Description names: the fourteen-field names under which an X
// server lists its core fonts, and the mapping of those fonts onto PM-style
// bitmap and outline fonts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pm::x11 {

struct Xlfd {
    std::string foundry;
    std::string family;
    std::string weight;    // "medium", "bold", "demibold", ...
    std::string slant;     // "r", "i", "o", ...
    std::string setwidth;  // "normal", "semicondensed", ...
    std::string addstyle;
    int pixelSize = 0;
    int pointSize = 0;  // tenths of a point
    int resX = 0;       // dots per inch
    int resY = 0;
    std::string spacing;   // "m", "c", "p"
    int averageWidth = 0;  // tenths of a pixel
    std::string registry;
    std::string encoding;

    // A scalable name has pixel size, point size and average width zero; the
    // server also lists instances of it at a default size, which keep the
    // average width zero. Both stand for an outline font, never for a bitmap.
    bool scalable() const { return averageWidth == 0; }
    bool bold() const;
    bool italic() const;
    bool fixedPitch() const { return spacing == "m" || spacing == "c"; }
};

// Splits a full XLFD name ("-foundry-family-...-registry-encoding"). Returns no
// value for aliases ("fixed", "6x13") and for names whose numeric fields are
// not numbers.
std::optional<Xlfd> parse_xlfd(std::string_view name);

// The full name of an XLFD record, the inverse of parse_xlfd.
std::string format_xlfd(const Xlfd& x);

}  // namespace pm::x11
