#include "grimvale/sysop_names.h"

#include <array>

#include "grimvale/line_builder.h"

namespace grimvale::sysop {

namespace {

constexpr std::size_t kMaxNameParts = 4;

// The two-letter texts the score looks for, each found anywhere in the
// flags text (case-sensitive), in one pass over it.
struct ScoredFlags {
  bool cm = false, xp = false, wz = false;              // worth more
  bool mo = false, wk = false, we = false, da = false;  // limited hours or mail only
};

ScoredFlags find_scored_flags(std::string_view flags) {
  ScoredFlags found;
  for (std::size_t i = 0; i + 1 < flags.size(); ++i) {
    const char next = flags[i + 1];
    switch (flags[i]) {
      case 'C': found.cm = found.cm || next == 'M'; break;
      case 'X': found.xp = found.xp || next == 'P'; break;
      case 'W':
        found.wz = found.wz || next == 'Z';
        found.wk = found.wk || next == 'K';
        found.we = found.we || next == 'E';
        break;
      case 'M': found.mo = found.mo || next == 'O'; break;
      case 'D': found.da = found.da || next == 'A'; break;
      default: break;
    }
  }
  return found;
}

}  // namespace

bool append_sort_name(LineBuilder& out, std::string_view sysop_field) {
  std::array<std::string_view, kMaxNameParts> parts{};
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;  // a plain scan: names are short
    while (end < sysop_field.size() && sysop_field[end] != '_') ++end;
    if (end == sysop_field.size()) end = std::string_view::npos;
    if (count == kMaxNameParts) return false;  // a fifth part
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
    return false;
  }
  for (std::size_t i = 0; i < words; ++i) {
    if (i == 1) out.text(", ");
    if (i > 1) out.character(' ');
    out.capitalized(order[i]);  // first letter up, the rest down
  }
  return true;
}

std::optional<std::string> sort_name(std::string_view sysop_field) {
  LineBuilder name;
  if (!append_sort_name(name, sysop_field)) return std::nullopt;
  return std::string(name.view());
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
  const ScoredFlags flags = find_scored_flags(in.flags);
  if (flags.cm || flags.xp || flags.wz) value += 2500;
  if (flags.wz) value += 100;
  for (const bool limited : {flags.mo, flags.wk, flags.we, flags.da}) {
    if (limited) value -= 100;
  }
  if (in.line_type != kTypeNode) value += (in.line_type - kTypePoint) * 75;
  if (in.hold_pvt_or_redirected) value = 100;
  return static_cast<std::int16_t>(value);
}

bool in_own_zone(std::int16_t own_zone, std::int16_t zone) { return own_zone <= 0 || zone == own_zone; }

void append_address_text(LineBuilder& out, std::int16_t own_zone, std::int16_t zone, std::int16_t net) {
  if (!in_own_zone(own_zone, zone)) out.number(zone).character(':');
  out.number(net);
}

std::string address_text(std::int16_t own_zone, std::int16_t zone, std::int16_t net) {
  LineBuilder address;
  append_address_text(address, own_zone, zone, net);
  return std::string(address.view());
}

void append_work_line(LineBuilder& out, std::string_view sort_name, std::string_view address, std::int16_t node,
                      std::int16_t score) {
  // "%-40.40s%13.13s/%-6d%5d\n"
  out.left_cut(sort_name, static_cast<int>(kSortNameColumns));
  append_work_line_tail(out, address, node, score);
}

void append_work_line_tail(LineBuilder& out, std::string_view address, std::int16_t node, std::int16_t score) {
  out.right(address.substr(0, 13), 13).character('/').number_left(node, 6).number(score, 5).character('\n');
}

std::string work_line(std::string_view sort_name, std::string_view address, std::int16_t node, std::int16_t score) {
  LineBuilder line;
  append_work_line(line, sort_name, address, node, score);
  return std::string(line.view());
}

}  // namespace grimvale::sysop
