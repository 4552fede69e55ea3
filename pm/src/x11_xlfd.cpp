/*
 * Converts between XLFD names and Xlfd records and classifies their weight and slant. Parsing
 * splits at the dashes, insists on exactly fourteen fields and checks the numeric ones; formatting
 * writes the same fields back in the same order.
 */
#include "x11_xlfd.h"

#include <charconv>
#include <vector>

namespace pm::x11 {
namespace {

constexpr std::size_t kXlfdFields = 14;

// Numeric fields are plain decimal numbers; matrix forms ("[...]") and the
// "~" negative notation are not bitmap sizes and make the name unparsable.
bool to_int(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole field must be consumed, so "12a" fails, as does a number too large for int. out
    // may already have changed on failure, but the caller then discards the record.
    return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

}  // namespace

bool Xlfd::bold() const {
    // The comparison is exact and in lower case; other weights count as not bold.
    return weight == "bold" || weight == "demibold" || weight == "demi bold" || weight == "black" ||
           weight == "heavy" || weight == "extrabold" || weight == "ultrabold" || weight == "semibold";
}

bool Xlfd::italic() const { return slant == "i" || slant == "o"; }

std::optional<Xlfd> parse_xlfd(std::string_view name) {
    if (name.empty() || name.front() != '-') return std::nullopt;
    std::vector<std::string_view> f;
    std::size_t start = 1;
    for (;;) {
        std::size_t dash = name.find('-', start);
        if (dash == std::string_view::npos) {
            // Empty fields are kept, since an empty additional style is common and dropping it
            // would shift every later field.
            f.push_back(name.substr(start));
            break;
        }
        f.push_back(name.substr(start, dash - start));
        start = dash + 1;
    }
    if (f.size() != kXlfdFields) return std::nullopt;
    Xlfd x;
    x.foundry = f[0];
    x.family = f[1];
    x.weight = f[2];
    x.slant = f[3];
    x.setwidth = f[4];
    x.addstyle = f[5];
    if (!to_int(f[6], x.pixelSize) || !to_int(f[7], x.pointSize) || !to_int(f[8], x.resX) || !to_int(f[9], x.resY) ||
        !to_int(f[11], x.averageWidth))
        return std::nullopt;
    // Spacing stands between the vertical resolution and the average width, which is why the
    // numeric check above skips field 10.
    x.spacing = f[10];
    x.registry = f[12];
    x.encoding = f[13];
    return x;
}

std::string format_xlfd(const Xlfd& x) {
    std::string s;
    auto add = [&s](std::string_view v) {
        // Each field brings its own leading dash, so an empty one shows as two dashes in a row and
        // the count stays fourteen.
        s += '-';
        s += v;
    };
    add(x.foundry);
    add(x.family);
    add(x.weight);
    add(x.slant);
    add(x.setwidth);
    add(x.addstyle);
    add(std::to_string(x.pixelSize));
    add(std::to_string(x.pointSize));
    add(std::to_string(x.resX));
    add(std::to_string(x.resY));
    add(x.spacing);
    add(std::to_string(x.averageWidth));
    add(x.registry);
    add(x.encoding);
    return s;
}

}  // namespace pm::x11
