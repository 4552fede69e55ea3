// The members an archiver left in a staging directory: what they are, and
// how they are moved into the destination without ever replacing a file
// (unless single-archive mode was asked to overwrite).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tessaron/printable.h"

#include "tessaron/staging.h"

namespace tessaron {

struct StagedMember {
  std::string name;
  bool regular = false;  // a regular file (not a link, directory, device or FIFO)
  std::uint64_t size = 0;
};

// The entries of a directory (not "." and ".."), in name order, each looked at
// without following links. Nothing when the directory cannot be read.
std::optional<std::vector<StagedMember>> staged_members(const std::string& directory);

// The total size of the regular files among them.
std::uint64_t total_size(const std::vector<StagedMember>& members);

// True for a mail packet name: ends in ".PKT" in any case, with something
// before it, does not begin with a dot (hidden, or named like a staging
// directory), and holds no control character.
bool is_packet_name(const std::string& name);

enum class PlaceMode {
  Packets,    // mail-bundle mode: a taken packet name gets a free one
  Keep,       // single-archive mode: a taken name leaves the member out
  Overwrite,  // single-archive mode with -O or -R: a taken name is replaced
};

struct PlaceResult {
  int error = 0;                      // errno of a rename or a sync that failed for the machine's reasons
  int unsynced = 0;                   // errno when every member is placed but the names are not confirmed on disk
  std::vector<std::string> kept_out;  // members left out because their names are taken
};

// Moves every member still in `members_dir` into the current directory, in
// name order; each placed member is one file change. Reports each member that
// gets another name, or is left out, with a line on `out`. Each member's bytes
// are synced before it is moved, and the directory once they are all moved.
// Stops at the first rename that fails for another reason than a taken name,
// or the first member that cannot be synced. The file
// `never_replace` (the configuration in use, whose commands a later run
// starts) is never replaced, even in Overwrite mode: that member is left out.
PlaceResult place_members(const std::string& members_dir, PlaceMode mode, std::FILE* out,
                          const std::optional<FileIdentity>& never_replace = std::nullopt);

}  // namespace tessaron
