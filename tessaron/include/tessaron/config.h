// TESSARON.CFG: where it is found, and the archiver tables it fills.
//
// Only the lines between "BEGIN TESSARON" and "END TESSARON" (any case, two
// tokens each) are read; a file may hold several such blocks. Inside a block:
//   ARC[6] level overwrite no-overwrite template
//   SIGNATURE offset bytes overwrite no-overwrite template
//   NOSORT
//   MAXFILESIZE size      the largest file an archiver may write
//   MAXTOTALSIZE size     the most one archive may unpack in all
//   MAXMEMBERS count      the most members one archive may hold
//   MAXTIME time          the longest one archiver may run
// (a size in bytes, or with K, M or G after it; a time in seconds, or with M
// or H after it for minutes or hours) and any other first token makes a
// comment line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "tessaron/settings.h"

namespace tessaron {

constexpr std::size_t kSwitchLength = 5;
constexpr std::size_t kSignatureLength = 5;
constexpr int kConfigLineBuffer = 132;  // a longer line is read in pieces of 131

struct ArcRule {
  std::uint8_t level = 0;  // highest ARC method the archiver unpacks
  bool arc6 = false;       // it also reads extended header types (20 and above)
  std::string overwrite_switch;
  std::string no_overwrite_switch;
  std::string command_template;
};

struct SignatureRule {
  std::int32_t offset = 0;  // from the start, or from the end when negative
  std::string signature;    // 0 to 5 bytes
  std::string overwrite_switch;
  std::string no_overwrite_switch;
  std::string command_template;
};

// Bounds of one unpack, far above any real mail bundle.
struct UnpackLimits {
  std::uint64_t file_size = 256ull << 20;
  std::uint64_t total_size = 1ull << 30;
  std::uint64_t members = 10000;
  std::uint64_t seconds = 30 * 60;
};

struct Config {
  std::string file_name;  // the file that was opened, as shown to the user
  // The file that was opened and read, as the open file itself says (0 0
  // before one is loaded).
  dev_t file_device = 0;
  ino_t file_inode = 0;
  std::vector<ArcRule> arc_rules;
  std::vector<SignatureRule> signature_rules;
  bool no_sort = false;  // a NOSORT line was met
  UnpackLimits limits;
};

// A size as the limit keywords write it: decimal digits, then optionally K, M
// or G (any case, powers of 1024). Nothing for anything else, 0 included.
std::optional<std::uint64_t> parse_size(std::string_view text);

// A time as MAXTIME writes it: decimal digits, then optionally M or H (any
// case) for minutes or hours; in seconds. Nothing for anything else, 0
// included.
std::optional<std::uint64_t> parse_seconds(std::string_view text);

// Reads the lines of an open configuration file into `config`. 0, or 7 after
// "Syntax error in config file.\n" for an ARC or SIGNATURE line that ends
// before its command template.
int read_config_lines(std::FILE* file, Config& config, std::FILE* out);

// True when the open file (a handle from dos::open) may name the programs a
// run starts: it belongs to this user or root, and neither group nor others
// may write it. The open file is looked at, not its name, so a file swapped
// in under the name after the open counts for nothing. Its device and inode
// come back for the run.
bool config_file_is_safe(int fd, dev_t& device, ino_t& inode);

// Finds the configuration file (the -C name alone; else TESSARON.CFG in the
// current directory, then in the program's own directory, then the file the
// environment variable ZIREZAD names) and reads it. 0, 1 after "Cannot open
// configuration file %s.\n", or 7. The file names the programs that run, so
// one that belongs to another user (not root) or that group or others may
// write is refused with a message and 1.
int load_config(const RunSettings& settings, const std::string& own_path, Config& config, std::FILE* out);

// The names load_config tries, in order.
std::vector<std::string> config_candidates(const RunSettings& settings, const std::string& own_path);

}  // namespace tessaron
