#include "grimvale/sysop_names.h"

#include <array>

#include "common/ascii.h"
#include "grimvale/line_builder.h"

namespace grimvale::sysop {

namespace {

constexpr std::size_t kMaxNameParts = 4;

// Appends a word with its first letter up and the rest down, in the ASCII range only.
void append_capitalized(std::string& out, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) out += i == 0 ? dos::ascii_upper(word[i]) : dos::ascii_lower(word[i]);
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

}  // namespace

std::optional<std::string> sort_name(std::string_view sysop_field) {
  std::array<std::string_view, kMaxNameParts> parts{};
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = sysop_field.find('_', start);
    if (count == kMaxNameParts) return std::nullopt;  // a fifth part
    parts[count++] = sysop_field.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const auto [a, b, c, d] = parts;
  // "D, A B C", "C, A B", "B, A" or "A": the last name first.
  std::array<std::string_view, kMaxNameParts> order{};
  std::size_t words = 0;
  if (!d.empty()) {
    order = {d, a, b, c};
    words = 4;
  } else if (!c.empty()) {
    order = {c, a, b};
    words = 3;
  } else if (!b.empty()) {
    order = {b, a};
    words = 2;
  } else if (!a.empty()) {
    order = {a};
    words = 1;
  } else {
    return std::nullopt;
  }
  std::string name;
  name.reserve(sysop_field.size() + 4);
  for (std::size_t i = 0; i < words; ++i) {
    if (i == 1) name += ", ";
    if (i > 1) name += ' ';
    append_capitalized(name, order[i]);
  }
  return name;
}

std::int16_t score(const ScoreInput& in) {
  constexpr int kTypeNode = 0, kTypePoint = 5;
  int value = (in.line_type == kTypeNode && in.node != 0) ? 8000 : 6000;
  if (!in_own_zone(in.own_zone, in.zone)) value -= 3000;
  if (in.net >= 100 && in.net <= 999) {
    value += in.net + 2000;
  } else if (in.net < 100) {
    value += 250;
  } else {
    value -= 1000;
  }
  value += in.baud / 8;
  if (contains(in.flags, "CM") || contains(in.flags, "XP") || contains(in.flags, "WZ")) value += 2500;
  if (contains(in.flags, "WZ")) value += 100;
  for (std::string_view limited : {"MO", "WK", "WE", "DA"}) {
    if (contains(in.flags, limited)) value -= 100;
  }
  if (in.line_type != kTypeNode) value += (in.line_type - kTypePoint) * 75;
  if (in.hold_pvt_or_redirected) value = 100;
  return static_cast<std::int16_t>(value);
}

bool in_own_zone(std::int16_t own_zone, std::int16_t zone) { return own_zone <= 0 || zone == own_zone; }

std::string address_text(std::int16_t own_zone, std::int16_t zone, std::int16_t net) {
  return in_own_zone(own_zone, zone) ? std::to_string(net) : std::to_string(zone) + ":" + std::to_string(net);
}

std::string work_line(std::string_view sort_name, std::string_view address, std::int16_t node, std::int16_t score) {
  // "%-40.40s%13.13s/%-6d%5d\n"
  LineBuilder line;
  line.left_cut(sort_name, static_cast<int>(kSortNameColumns)).right(address.substr(0, 13), 13).character('/');
  line.number_left(node, 6).number(score, 5).character('\n');
  return std::string(line.view());
}

}  // namespace grimvale::sysop
