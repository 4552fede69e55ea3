#include "grimvale/text_lists.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"
#include "grimvale/line_builder.h"
#include "grimvale/run.h"
#include "grimvale/short_copy.h"

namespace grimvale {

void apply_text_list_changes(const Run& run, NodeEntry& entry) {
  if (run.out.bbs.is_open() && run.settings.nodash) entry.phone.erase('-');
  if (run.out.fon.is_open()) entry.flags.upper_in_place();
}

void write_bbs_line(Run& run, const NodeEntry& entry) {
  TextOutput& out = run.out.bbs;
  if (!out.is_open()) return;
  // "%s%d %d %d %s %s %s\n": label, number, cost, baud, name, phone, location.
  // Every piece has its bound (a label of a few characters, numbers of at
  // most eleven, fields of at most kFieldLimit), so the line is set out
  // without a check of its room at each piece.
  constexpr std::size_t kLabelLimit = 16;
  char line[kLabelLimit + 3 * 12 + 3 * (kFieldLimit + 1) + 1];
  char* at = line;
  const auto text = [&at](std::string_view piece, std::size_t limit) {
    const std::size_t n = std::min(piece.size(), limit);
    copy_short(at, piece.data(), n);
    at += n;
  };
  const auto number = [&at](long value) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* const start = digits_before(end, value);
    copy_short(at, start, static_cast<std::size_t>(end - start));
    at += end - start;
    *at++ = ' ';
  };
  if (entry.label.size() > kLabelLimit || entry.system_name.size() > kFieldLimit ||
      entry.location.size() > kFieldLimit) {
    LineBuilder built;  // not from the line processor: no bounds known
    built.text(entry.label).number(entry.number).character(' ').number(entry.cost).character(' ');
    built.number(entry.baud).character(' ').text(entry.system_name).character(' ').text(entry.phone);
    built.character(' ').text(entry.location).character('\n');
    out.write_line(built.view());
    return;
  }
  text(entry.label, kLabelLimit);
  number(entry.number);
  number(entry.cost);
  number(entry.baud);
  text(entry.system_name, kFieldLimit);
  *at++ = ' ';
  text(entry.phone, kFieldLimit);
  *at++ = ' ';
  text(entry.location, kFieldLimit);
  *at++ = '\n';
  out.write_line(std::string_view(line, static_cast<std::size_t>(at - line)));
}

PhoneGroups phone_groups(std::string_view phone) {
  PhoneGroups groups;
  std::size_t at = 0;
  const auto take_digits = [&](std::string_view& part) {
    const std::size_t start = at;
    while (at < phone.size() && phone[at] >= '0' && phone[at] <= '9') ++at;
    part = at > start ? phone.substr(start, std::min(at - start, kPhoneGroupLimit)) : std::string_view("1");
  };
  take_digits(groups.country);
  if (at < phone.size()) ++at;
  take_digits(groups.area);
  if (at < phone.size()) ++at;
  take_digits(groups.exchange);
  return groups;
}

namespace {

bool fits_four(long value) { return value >= -999 && value <= 9999; }

// The NODELIST.FON line at fixed columns, for numbers that fit their four
// characters and phone groups their three: up to the flags every column
// stands at a fixed place. Its size, LF included.
std::size_t set_fixed_fon_line(char* out, const NodeEntry& entry, const ListContext& context, const PhoneGroups& groups,
                               std::string_view flags) {
  constexpr std::size_t kFlagsAt = 29;
  std::memset(out, ' ', kFlagsAt);
  digits_before(out + 4, context.net);
  digits_before(out + 9, entry.node);
  const auto set_group = [out](std::size_t end, std::string_view group) {  // of at most three characters
    const std::size_t n = group.size();
    if (n >= 1) out[end - 1] = group[n - 1];
    if (n >= 2) out[end - 2] = group[n - 2];
    if (n >= 3) out[end - 3] = group[n - 3];
  };
  set_group(13, groups.country);
  set_group(17, groups.area);
  set_group(21, groups.exchange);
  digits_before(out + 26, entry.baud);
  out[27] = entry.route;
  copy_short(out + kFlagsAt, flags.data(), flags.size());
  out[kFlagsAt + flags.size()] = '\n';
  return kFlagsAt + flags.size() + 1;
}

}  // namespace

void write_fon_line(Run& run, const NodeEntry& entry, const ListContext& context) {
  TextOutput& out = run.out.fon;
  if (!out.is_open()) return;
  // "%4d %4d %3s %3s %3s %4d %c %s\n": net, node, phone groups, baud, route
  // letter, flags or "-".
  const std::string_view flags = entry.flags.empty() ? std::string_view("-") : entry.flags.view();
  const PhoneGroups groups = phone_groups(entry.undialled_phone);
  if (fits_four(context.net) && fits_four(entry.node) && fits_four(entry.baud) && groups.country.size() <= 3 &&
      groups.area.size() <= 3 && groups.exchange.size() <= 3) {
    char fixed[32 + kCompactLineLimit];
    out.write_line(std::string_view(fixed, set_fixed_fon_line(fixed, entry, context, groups, flags)));
    return;
  }
  LineBuilder line;
  line.number(context.net, 4).character(' ').number(entry.node, 4).character(' ');
  line.right(groups.country, 3).character(' ').right(groups.area, 3).character(' ');
  line.right(groups.exchange, 3).character(' ').number(entry.baud, 4).character(' ');
  line.character(entry.route).character(' ').text(flags);
  line.character('\n');
  out.write_line(line.view());
}

}  // namespace grimvale
