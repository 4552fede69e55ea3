// NODELIST.BBS and NODELIST.FON: one text line per kept nodelist line.
#pragma once

#include <string_view>

#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// The changes writers 1 and 2 make to a line that the writers after them
// see, made once before any writer runs: with nodash and NODELIST.BBS open,
// every "-" leaves the phone; with NODELIST.FON open, the flags are upper-cased.
// Only for lines outside a foreign zone, the lines these two writers get.
void apply_text_list_changes(const Run& run, NodeEntry& entry);

// Writer 1, when NODELIST.BBS is open.
void write_bbs_line(Run& run, const NodeEntry& entry);

// Country, area and exchange parts of a phone number: the leading digits,
// then those after the next character, twice; each cut at kPhoneGroupLimit,
// "1" for none. Views of the number (or of a constant "1").
struct PhoneGroups {
  std::string_view country, area, exchange;
};
PhoneGroups phone_groups(std::string_view phone);

// Writer 2, when NODELIST.FON is open: the phone groups are those of the
// number before the dialling rules.
void write_fon_line(Run& run, const NodeEntry& entry, const ListContext& context);

}  // namespace grimvale
