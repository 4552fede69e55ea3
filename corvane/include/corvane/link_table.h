// The link table of one area: one entry per message, grouped by subject key
// and linked into chains in number order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "msgbase/message_files.h"

namespace corvane {

// Every message an area can hold is taken: numbers 2 to this, all that
// 16-bit links can address.
constexpr int kMaxLinkedNumber = msgbase::kMaxMessageNumber;

struct LinkEntry {
  std::int16_t number = 0;
  std::uint16_t subject_key = 0;
  std::int16_t next_reply = 0;
  std::int16_t reply_to = 0;
  bool changed = false;
};

using LinkTable = std::vector<LinkEntry>;

// Reads the header of every listed message of the current directory
// (numbers 2 to 32767, in number order) into a table sorted by key and
// number. Messages that cannot be opened or read are reported and left out;
// files numbered above 32767 are left alone, with one line counting them.
LinkTable build_link_table(const msgbase::MessageDirectory& directory, std::FILE* out);

// Chains each group of equal keys in number order and clears the links at the
// ends of every group; entries whose links change are marked.
void link_table(LinkTable& table);

// Rewrites the links of the marked entries' headers; gives how many were written.
std::size_t write_back(const LinkTable& table, const msgbase::MessageDirectory& directory);

}  // namespace corvane
