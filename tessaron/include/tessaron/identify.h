// Archive identification: the configured signatures first, in file order;
// an archive no signature claims whose first byte is 0x1A is ARC, sorted on
// the way, and gets the least capable ARC archiver that can unpack it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tessaron/config.h"
#include "tessaron/staging.h"

namespace tessaron {

// Up to 6 bytes read at one offset.
struct ReadWindow {
  std::int32_t offset = 0;
  std::string bytes;  // fewer than 6 near the end, none outside the file
};

struct Identification {
  int result = 0;                        // 0, or the sorter's 1, 3, 4, 5 (or 1: not opened)
  std::optional<std::size_t> signature;  // index into the signature rules
  std::optional<std::size_t> arc_rule;   // index into the ARC rules
  bool is_arc = false;
  std::uint8_t highest_level = 0;
  bool extended = false;
  std::size_t arc_members = 0;         // the member headers of a valid ARC archive
  bool invalid_arc = false;            // result 1 for invalid ARC headers
  bool changed = false;                // the archive changed under the sort (result 1)
  std::optional<FileIdentity> sorted;  // the archive once sorted in place
};

// Puts the ARC rules in order: without the ARC6 flag first, then by level,
// keeping the file order among equals. Called once after reading.
void order_arc_rules(std::vector<ArcRule>& rules);

// The signature pass over a reader of 6-byte windows (offset from the end when
// negative); the same offset is read only once in a row. The index of the first
// matching rule, and the last window read.
struct SignaturePass {
  std::optional<std::size_t> match;
  std::optional<ReadWindow> last_read;
};
SignaturePass match_signatures(const std::vector<SignatureRule>& rules,
                               const std::function<ReadWindow(std::int32_t)>& read_window);

// The first ARC rule whose level reaches the archive's and which has the ARC6
// flag when the archive has extended headers.
std::optional<std::size_t> choose_arc_rule(const std::vector<ArcRule>& ordered_rules, std::uint8_t highest_level,
                                           bool extended);

struct IdentifyRequest {
  std::string directory;  // native, empty or ending in "/"
  std::string name;
  bool sort_wanted = true;
  bool quiet = false;
  std::optional<FileIdentity> expected;  // the archive as listed (for the sort)
};

// Identifies (and for ARC sorts) the archive directory + name.
Identification identify_archive(const IdentifyRequest& request, const Config& config, std::FILE* out);

}  // namespace tessaron
