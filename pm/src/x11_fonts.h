// The X server's core fonts seen as PM fonts: one catalogue entry per face
// (XLFD family), nominal point size and device resolution, with the names of
// its bold and italic variants. Scalable names become outline fonts.
#pragma once

#include <string>
#include <vector>

#include "x11_xlfd.h"
#include "x11_xlib.h"

namespace pm::x11 {

struct FontVariants {
    std::string regular;  // XLFD name loaded for the plain font
    std::string bold;     // variant names; equal to regular when the
    std::string italic;   // server has no such variant
    std::string boldItalic;
};

struct CatalogFont {
    std::string face;   // XLFD family
    int pointSize = 0;  // tenths of a point (XLFD point size)
    int resX = 0;       // XLFD resolution, dots per inch
    int resY = 0;
    bool outline = false;  // listed from a scalable name
    bool fixedPitch = false;
    int ascent = 0;        // pels above the baseline, largest glyph
    int descent = 0;       // pels below the baseline, largest glyph
    int emHeight = 0;      // XLFD pixel size
    int averageWidth = 0;  // pels
    int maxCharWidth = 0;  // pels
    int firstChar = 0;
    int lastChar = 0;
    bool bold = false;    // weight and slant of the font listed for the
    bool italic = false;  // entry (set only when the face has no plain one)
    int xHeight = 0;      // pels, 0 when the font does not say
    FontVariants variants;
};

// The character set the catalogue lists: the viewer's texts are 8-bit
// Latin, drawn byte for byte.
inline constexpr const char* kCatalogPattern = "-*-*-*-*-*-*-*-*-*-*-*-*-iso8859-1";

// Builds the catalogue from the fonts the server lists for the pattern:
// bitmap fonts first, ordered by face, point size and resolution, then the
// outline (scalable) faces. Names that are not full XLFD names are ignored.
std::vector<CatalogFont> build_catalog(Display* display, const char* pattern = kCatalogPattern);

// The same from already listed names and their font information, so that the
// selection rules can be tested without a server. info may be null (metrics
// are then taken from the names alone).
std::vector<CatalogFont> build_catalog(const std::vector<std::string>& names, const std::vector<XFontStruct>* info);

// The font resolution that goes with a screen of this size: 100 dpi when the
// screen is nearer 100 than 75 dots per inch, otherwise 75.
int font_resolution(int widthPixels, int widthMillimetres);

}  // namespace pm::x11
