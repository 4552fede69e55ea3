// The archives of a run, and what happens to a mail bundle around unpacking:
// the list oldest first, the sending node shown from the bundle's name, and
// the BAD_ARC.nnn name a failed bundle is set aside under.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tessaron/settings.h"

namespace tessaron {

struct BundleEntry {
  std::string name;        // as stored on disk, without directory
  std::uint16_t time = 0;  // last write, MS-DOS packed
  std::uint16_t date = 0;
  std::uint32_t size = 0;
};

// The weekday patterns searched in mail-bundle mode, in this order.
extern const char* const kBundlePatterns[7];

// Ordinary files matching the archive name (or, with -F, the seven weekday
// patterns in the bundle directory), with -# only names ending in a digit,
// sorted by last write date and time, oldest first; ties keep the order found.
std::vector<BundleEntry> build_archive_list(const RunSettings& settings);

// The sending node of a bundle: its first eight characters, read as two
// groups of four hexadecimal digits, added to this node's net and node
// (modulo 65536). Nothing when either group is not all hexadecimal.
struct NodeAddress {
  std::uint16_t net = 0;
  std::uint16_t node = 0;
};
std::optional<NodeAddress> sending_node(const std::string& bundle_name, std::uint16_t my_net, std::uint16_t my_node);

// The next free BAD_ARC name (without directory) in a directory (a DOS
// directory text; directories of such names count too): one more
// than the largest number after "BAD_ARC.", at least three digits, so
// BAD_ARC.999 is followed by BAD_ARC.1000.
std::string next_bad_arc_name(const std::string& directory);

}  // namespace tessaron
