#include "grimvale/sysop_names.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/ascii.h"
#include "grimvale/line_builder.h"
#include "grimvale/short_copy.h"

namespace grimvale::sysop {

namespace {

constexpr std::size_t kMaxNameParts = 4;
// Room for a sort name, cut there: from a nodelist field of at most 49
// characters it takes at most 53.
constexpr std::size_t kNameRoom = 128;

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

// Lower-cases the ASCII letters of eight bytes at once (see FixedText's
// upper_in_place for the test of a letter).
std::uint64_t lower_word(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t low7 = word & ~kHighs;
  const std::uint64_t from_a = low7 + kOnes * (0x80 - 'A');
  const std::uint64_t past_z = low7 + kOnes * (0x7F - 'Z');
  return word ^ ((from_a & ~past_z & ~word & kHighs) >> 2);
}

// The sort name of a sysop field into `name`: its size, or 0 when there is
// none.
std::size_t turned_name(std::string_view sysop_field, char (&name)[kNameRoom]) {
  // The "_"-separated parts: at most four.
  std::array<std::string_view, kMaxNameParts> parts{};
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t at = 0;; ++at) {
    if (at < sysop_field.size() && sysop_field[at] != '_') continue;
    if (count == kMaxNameParts) return 0;  // a fifth part
    parts[count++] = sysop_field.substr(start, at - start);
    if (at == sysop_field.size()) break;
    start = at + 1;
  }
  // "D, A B C", "C, A B", "B, A" or "A": the last non-empty of the first
  // four first. The name is set out, lower-cased by the word, and its
  // words' first letters raised.
  std::size_t last = count;
  while (last > 0 && parts[last - 1].empty()) --last;
  if (last == 0) return 0;
  std::size_t word_starts[kMaxNameParts];
  std::size_t size = 0;
  const auto put_word = [&](std::string_view word, std::size_t index) {
    const std::size_t n = std::min(word.size(), kNameRoom - size);
    word_starts[index] = size;
    copy_short(name + size, word.data(), n);
    size += n;
  };
  const auto put_separator = [&](std::string_view separator) {
    const std::size_t n = std::min(separator.size(), kNameRoom - size);
    copy_short(name + size, separator.data(), n);
    size += n;
  };
  const std::size_t first_shown = last - 1;
  put_word(parts[first_shown], 0);
  for (std::size_t i = 0; i < first_shown; ++i) {
    put_separator(i == 0 ? std::string_view(", ") : std::string_view(" "));
    put_word(parts[i], i + 1);
  }
  // By the word; lower-casing twice changes nothing, so the last word may
  // overlap the one before it.
  const auto lower_at = [&name](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, name + at, 8);
    word = lower_word(word);
    std::memcpy(name + at, &word, 8);
  };
  if (size < 8) {
    for (std::size_t at = 0; at < size; ++at) name[at] = dos::ascii_lower(name[at]);
  } else {
    for (std::size_t at = 0; at + 8 <= size; at += 8) lower_at(at);
    if (size % 8 != 0) lower_at(size - 8);
  }
  for (std::size_t i = 0; i < last; ++i) {
    const bool has_letter = i == 0 ? !parts[first_shown].empty() : !parts[i - 1].empty();
    if (has_letter) name[word_starts[i]] = dos::ascii_upper(name[word_starts[i]]);
  }
  return size;
}

}  // namespace

std::size_t format_work_line(char* out, std::string_view sysop_field, std::int16_t own_zone, std::int16_t zone,
                             std::int16_t net, std::int16_t node, std::int16_t score) {
  char name[kNameRoom];
  const std::size_t size = turned_name(sysop_field, name);
  if (size == 0) return 0;

  // "%-40.40s%13.13s/%-6d%5d\n": the sort name, the address ("zone:net"
  // outside this system's zone), the node and the score. Every number of
  // 16 bits fits its column but a score below -9999, which makes the line
  // one longer.
  std::memset(out, ' ', 65);
  copy_short(out, name, std::min(size, kSortNameColumns));
  char* at = digits_before(out + 53, net);
  if (!in_own_zone(own_zone, zone)) {
    *--at = ':';
    digits_before(at, zone);
  }
  out[53] = '/';
  char node_digits[8];
  char* const node_start = digits_before(node_digits + sizeof node_digits, node);
  copy_short(out + 54, node_start, static_cast<std::size_t>(node_digits + sizeof node_digits - node_start));
  char score_digits[8];
  char* const score_start = digits_before(score_digits + sizeof score_digits, score);
  const auto score_size = static_cast<std::size_t>(score_digits + sizeof score_digits - score_start);
  const std::size_t end = score_size > 5 ? 60 + score_size : 65;
  copy_short(out + end - score_size, score_start, score_size);
  out[end] = '\n';
  return end + 1;
}

bool append_sort_name(LineBuilder& out, std::string_view sysop_field) {
  char name[kNameRoom];
  const std::size_t size = turned_name(sysop_field, name);
  if (size == 0) return false;
  out.text(std::string_view(name, size));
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
