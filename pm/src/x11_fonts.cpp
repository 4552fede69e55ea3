/*
 * Turns the server's font names into catalogue entries, one per bitmap family, point size and
 * resolution and one per scalable family. The display overload fetches names and font information
 * from Xlib and passes them to the name-based one, which parses them, groups them and ranks each
 * group to pick a regular font and its variants. Groups hold pointers into the vector of parsed
 * names, so that vector must be complete before grouping starts.
 */
#include "x11_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

namespace pm::x11 {
namespace {

struct Listed {
    Xlfd x;
    std::string name;
    const XFontStruct* info = nullptr;
};

using GroupKey = std::tuple<std::string, int, int, int>;  // family, point size, resolution x, y

// Lower is better: a plain face, normal width, no additional style, then the
// smaller pixel size and the name itself so that the choice is stable.
std::tuple<int, int, std::string> regular_rank(const Listed& l) {
    // The weights are powers of two, so an earlier criterion outweighs all later ones together:
    // bold alone costs 8, while italic, another width and an added style cost 4 + 2 + 1 = 7.
    int penalty = 0;
    if (l.x.bold()) penalty += 8;
    if (l.x.italic()) penalty += 4;
    if (l.x.setwidth != "normal") penalty += 2;
    if (!l.x.addstyle.empty()) penalty += 1;
    return {penalty, l.x.pixelSize, l.name};
}

// Best variant of the wanted weight and slant, as close as possible to the
// regular font's width and pixel size; nullptr when the group has none.
const Listed* find_variant(const std::vector<const Listed*>& group, const Listed& base, bool bold, bool italic) {
    const Listed* best = nullptr;
    std::tuple<int, int, std::string> bestRank;
    for (const Listed* l : group) {
        if (l->x.bold() != bold || l->x.italic() != italic) continue;
        // A different width costs more than a different additional style; the pixel size distance
        // decides only between equal penalties, and the name after that.
        int penalty = 0;
        if (l->x.setwidth != base.x.setwidth) penalty += 4;
        if (l->x.addstyle != base.x.addstyle) penalty += 2;
        std::tuple<int, int, std::string> rank{penalty, std::abs(l->x.pixelSize - base.x.pixelSize), l->name};
        if (!best || rank < bestRank) {
            best = l;
            bestRank = rank;
        }
    }
    return best;
}

void fill_metrics(CatalogFont& f, const Listed& l) {
    f.emHeight = l.x.pixelSize;
    f.fixedPitch = l.x.fixedPitch();
    // The name gives tenths of a pixel, rounded here: 57 becomes 62 / 10 = 6, and 54 becomes 5.
    f.averageWidth = (l.x.averageWidth + 5) / 10;
    if (const XFontStruct* fs = l.info) {
        f.ascent = fs->ascent;
        f.descent = fs->descent;
        f.maxCharWidth = fs->max_bounds.width;
        f.firstChar = static_cast<int>(fs->min_char_or_byte2);
        f.lastChar = static_cast<int>(fs->max_char_or_byte2);
        if (f.averageWidth == 0) f.averageWidth = (fs->min_bounds.width + fs->max_bounds.width) / 2;
        unsigned long value = 0;
        // The property arrives unsigned, so the bound also keeps out a negative value, which would
        // appear huge.
        if (XGetFontProperty(const_cast<XFontStruct*>(fs), XA_X_HEIGHT, &value) && value < 1000)
            f.xHeight = static_cast<int>(value);
    } else {
        // Without server information the pixel size is the whole cell.
        f.ascent = l.x.pixelSize - l.x.pixelSize / 5;
        // Using the same truncated fifth in both keeps ascent plus descent equal to the pixel
        // size: 13 gives 11 and 2.
        f.descent = l.x.pixelSize / 5;
        f.maxCharWidth = f.averageWidth;
        f.firstChar = 32;
        f.lastChar = 255;
        f.xHeight = l.x.pixelSize / 2;
    }
}

}  // namespace

int font_resolution(int widthPixels, int widthMillimetres) {
    // An unknown size counts as 100 dpi. Otherwise 1024 pixels on 320 mm compare 520192 with
    // 560000 and give 75.
    if (widthPixels <= 0 || widthMillimetres <= 0) return 100;
    // Nearer 100 than 75 dpi: dpi >= 87.5, i.e. pixels * 25.4 * 2 >= 175 * mm.
    return widthPixels * 508 >= 1750 * widthMillimetres ? 100 : 75;
}

std::vector<CatalogFont> build_catalog(const std::vector<std::string>& names, const std::vector<XFontStruct>* info) {
    std::vector<Listed> listed;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto x = parse_xlfd(names[i]);
        // For a repeated name the first entry and its font information win.
        if (!x || !seen.insert(names[i]).second) continue;
        listed.push_back({std::move(*x), names[i], info ? &(*info)[i] : nullptr});
    }

    std::map<GroupKey, std::vector<const Listed*>> bitmaps;
    std::map<std::string, std::vector<const Listed*>> outlines;  // by family
    for (const Listed& l : listed) {
        // A bitmap name with a zero point size or resolution enters neither map and is dropped.
        if (l.x.scalable()) outlines[l.x.family].push_back(&l);
        else if (l.x.pointSize > 0 && l.x.resX > 0 && l.x.resY > 0)
            bitmaps[{l.x.family, l.x.pointSize, l.x.resX, l.x.resY}].push_back(&l);
    }

    std::vector<CatalogFont> out;
    auto add_group = [&out](const std::vector<const Listed*>& group, bool outline) {
        // Groups come into being with their first font, so min_element never sees an empty range.
        const Listed* regular = *std::min_element(group.begin(), group.end(), [](const Listed* a, const Listed* b) {
            return regular_rank(*a) < regular_rank(*b);
        });
        CatalogFont f;
        f.face = regular->x.family;
        f.pointSize = outline ? 0 : regular->x.pointSize;
        f.resX = regular->x.resX;
        f.resY = regular->x.resY;
        f.outline = outline;
        f.bold = regular->x.bold();
        f.italic = regular->x.italic();
        fill_metrics(f, *regular);
        const Listed* bold = find_variant(group, *regular, true, false);
        const Listed* italic = find_variant(group, *regular, false, true);
        const Listed* boldItalic = find_variant(group, *regular, true, true);
        f.variants.regular = regular->name;
        f.variants.bold = bold ? bold->name : regular->name;
        f.variants.italic = italic ? italic->name : regular->name;
        // Without a bold italic font, bold is preferred to italic, and italic has already fallen
        // back to regular.
        f.variants.boldItalic = boldItalic ? boldItalic->name : bold ? bold->name : f.variants.italic;
        out.push_back(std::move(f));
    };
    for (const auto& [key, group] : bitmaps) add_group(group, false);
    for (const auto& [family, group] : outlines) add_group(group, true);
    return out;
}

std::vector<CatalogFont> build_catalog(Display* display, const char* pattern) {
    if (!display) return {};
    int count = 0;
    XFontStruct* info = nullptr;
    char** list = XListFontsWithInfo(display, pattern, 65535, &count, &info);
    if (!list) return {};
    std::vector<std::string> names(list, list + count);
    std::vector<XFontStruct> infos(info, info + count);
    auto catalog = build_catalog(names, &infos);
    // infos holds shallow copies whose property pointers belong to Xlib's list, so the list is
    // freed only after the catalogue is built.
    XFreeFontInfo(list, info, count);
    return catalog;
}

}  // namespace pm::x11
