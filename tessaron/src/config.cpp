/*
 * Finds the configuration file and reads the archiver rules and limits of a run from it.
 * load_config tries the candidate names in order, and the first that opens decides: its owner and
 * mode are checked and then its lines are read. ARC and SIGNATURE lines add rules in file order;
 * for the limits, a later line replaces an earlier one. The first incomplete line stops the
 * reading, and its status becomes the result of load_config.
 */
#include "tessaron/config.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/ascii.h"
#include "common/dos_file.h"
#include "common/dos_path.h"
#include "tessaron/command_line.h"
#include "tessaron/config_tokens.h"
#include "tessaron/decimal.h"
#include "tessaron/status.h"

namespace tessaron {

namespace {

constexpr const char* kDefaultName = "TESSARON.CFG";

// Text over the length is shortened without an error.
std::string cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// The fields of an ARC or SIGNATURE line after its keyword: `count` tokens,
// then the command template (the rest of the line, without its leading blanks
// and tabs). Nothing when the line ends before the template.
std::optional<std::vector<std::string>> line_fields(std::string_view line, std::size_t at, int count) {
  std::vector<std::string> fields;
  for (int i = 0; i < count; ++i) {
    auto token = next_token(line, at, kFieldDelimiters);
    if (!token) return std::nullopt;
    fields.push_back(std::move(*token));
  }
  auto command = next_token(line, at, kTemplateDelimiters);
  if (!command) return std::nullopt;
  const auto first = command->find_first_not_of(" \t");
  // A template of blanks only becomes empty but still counts as present, so the line is complete.
  command->erase(0, first == std::string::npos ? command->size() : first);
  fields.push_back(std::move(*command));
  return fields;
}

bool read_arc_line(std::string_view line, std::size_t at, bool arc6, Config& config) {
  // The fields are the level, the overwrite switch, the no-overwrite switch and the template, in
  // this order. No rule is added unless all four are there.
  auto fields = line_fields(line, at, 3);
  if (!fields) return false;
  ArcRule rule;
  rule.level = static_cast<std::uint8_t>(parse_decimal((*fields)[0]));
  rule.arc6 = arc6;
  rule.overwrite_switch = cut((*fields)[1], kSwitchLength);
  rule.no_overwrite_switch = cut((*fields)[2], kSwitchLength);
  rule.command_template = std::move((*fields)[3]);
  config.arc_rules.push_back(std::move(rule));
  return true;
}

bool read_signature_line(std::string_view line, std::size_t at, Config& config) {
  // Here the offset and the signature's text come before the two switches, which makes the
  // template the fifth field.
  auto fields = line_fields(line, at, 4);
  if (!fields) return false;
  SignatureRule rule;
  rule.offset = parse_decimal((*fields)[0]);
  rule.signature = cut((*fields)[1], kSignatureLength);
  rule.overwrite_switch = cut((*fields)[2], kSwitchLength);
  rule.no_overwrite_switch = cut((*fields)[3], kSwitchLength);
  rule.command_template = std::move((*fields)[4]);
  config.signature_rules.push_back(std::move(rule));
  return true;
}

// A limit keyword's value, read by `parse`; false when it is missing or bad.
bool read_limit(std::string_view line, std::size_t at, std::uint64_t& limit,
                std::optional<std::uint64_t> (*parse)(std::string_view) = parse_size) {
  const auto token = next_token(line, at, kFieldDelimiters);
  if (!token) return false;
  const auto value = parse(*token);
  // On failure the limit keeps the value it had.
  if (!value) return false;
  limit = *value;
  return true;
}

// Digits, then one of the units (upper case letter, power of two) or none.
std::optional<std::uint64_t> parse_scaled(std::string_view text,
                                          std::initializer_list<std::pair<char, std::uint64_t>> units) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Leaves room for one more digit whatever it is: up to 1844674407370955160, value * 10 + 9
    // still fits in 64 bits.
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  // A unit without digits in front is refused.
  if (i == 0) return std::nullopt;
  std::uint64_t scale = 1;
  // One character left after the digits must be a known unit: as a size, 10M passes, while 10X and
  // 10MB are refused. With nothing left the scale stays 1.
  if (i + 1 == text.size()) {
    const char unit = dos::ascii_upper(text[i]);
    const auto found = std::find_if(units.begin(), units.end(), [unit](const auto& u) { return u.first == unit; });
    if (found == units.end()) return std::nullopt;
    scale = found->second;
  } else if (i != text.size()) {
    return std::nullopt;
  }
  // Zero is refused, so no limit can be written as 0. Dividing first finds a product that would
  // overflow without making it.
  if (value == 0 || value > UINT64_MAX / scale) return std::nullopt;
  return value * scale;
}

bool second_token_is(std::string_view line, std::size_t at, std::string_view word) {
  const auto token = next_token(line, at, kFieldDelimiters);
  return token && dos::iequals(*token, word);
}

}  // namespace

std::optional<std::uint64_t> parse_size(std::string_view text) {
  return parse_scaled(text, {{'K', 1ull << 10}, {'M', 1ull << 20}, {'G', 1ull << 30}});
}

std::optional<std::uint64_t> parse_seconds(std::string_view text) {
  // M means minutes here, not the power of two it is for sizes: 90M is 5400 seconds and 2H is
  // 7200.
  return parse_scaled(text, {{'M', 60}, {'H', 3600}});
}

int read_config_lines(std::FILE* file, Config& config, std::FILE* out) {
  char buffer[kConfigLineBuffer];
  bool in_block = false;
  // A line longer than the buffer arrives in pieces, and each piece is treated as a line of its
  // own.
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    const std::string_view line(buffer, std::strlen(buffer));
    std::size_t at = 0;
    const auto first = next_token(line, at, kFieldDelimiters);
    if (!first) continue;
    if (!in_block) {
      // Lines outside a block are skipped whatever they hold, so a file without BEGIN TESSARON
      // gives no rules and no error. A second block adds its rules to those of the first.
      in_block = dos::iequals(*first, "BEGIN") && second_token_is(line, at, "TESSARON");
      continue;
    }
    bool complete = true;
    // The first three letters decide: ARC, ARC5 and ARC6 all make an ARC rule, and only a 6 as the
    // fourth character sets arc6.
    if (first->size() >= 3 && dos::iequals(first->substr(0, 3), "ARC")) {
      complete = read_arc_line(line, at, first->size() >= 4 && (*first)[3] == '6', config);
    } else if (dos::iequals(*first, "SIGNATURE")) {
      complete = read_signature_line(line, at, config);
    } else if (dos::iequals(*first, "NOSORT")) {
      config.no_sort = true;
    } else if (dos::iequals(*first, "MAXFILESIZE")) {
      complete = read_limit(line, at, config.limits.file_size);
    } else if (dos::iequals(*first, "MAXTOTALSIZE")) {
      complete = read_limit(line, at, config.limits.total_size);
    } else if (dos::iequals(*first, "MAXMEMBERS")) {
      // Read by parse_size like the sizes, so 2K means 2048 members.
      complete = read_limit(line, at, config.limits.members);
    } else if (dos::iequals(*first, "MAXTIME")) {
      complete = read_limit(line, at, config.limits.seconds, parse_seconds);
    } else if (dos::iequals(*first, "END")) {
      // An END with another name, or with none, leaves the block open.
      if (second_token_is(line, at, "TESSARON")) in_block = false;
    }
    // Unknown keywords arrive here with complete still true and are ignored. After a bad line, the
    // rules read before it stay in config.
    if (!complete) {
      std::fputs("Syntax error in config file.\n", out);
      return kStatusSyntaxError;
    }
  }
  return kStatusDone;
}

std::vector<std::string> config_candidates(const RunSettings& settings, const std::string& own_path) {
  // A name from the command line is the only candidate; the default places are not tried after it.
  if (settings.config_name_given) return {settings.config_name};
  std::vector<std::string> names{kDefaultName, directory_part(dos::to_upper(own_path)) + kDefaultName};
  // The variable holds a whole file name, not a directory, and is tried last.
  if (const char* named = std::getenv("ZIREZAD")) names.push_back(dos::to_upper(named));
  return names;
}

bool config_file_is_safe(int fd, dev_t& device, ino_t& inode) {
  struct stat info {};
  // The open descriptor is examined and not the name, so the answer holds for the very file that
  // is read afterwards, even if the name is given to another file in between.
  if (::fstat(fd, &info) != 0) return false;
  // The owner must be the effective user or root, and neither the group nor others may have write
  // permission.
  if ((info.st_uid != ::geteuid() && info.st_uid != 0) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}

int load_config(const RunSettings& settings, const std::string& own_path, Config& config, std::FILE* out) {
  const auto names = config_candidates(settings, own_path);
  for (const auto& name : names) {
    const int fd = dos::open(name, O_RDONLY);
    // Any failure to open, not only a missing file, moves on to the next name.
    if (fd < 0) continue;
    // Set before the check because the messages below show it.
    config.file_name = dos::native_path(name);
    if (!config_file_is_safe(fd, config.file_device, config.file_inode)) {
      ::close(fd);
      std::fprintf(out,
                   "Error: configuration file %s may be changed by other users; it must belong to you or root and "
                   "be writable only by its owner.\n",
                   config.file_name.c_str());
      // A refused file ends the search; later candidates are not tried in its place.
      return kStatusFailed;
    }
    std::FILE* file = dos::fdopen(fd, "r");
    if (file == nullptr) {
      std::fprintf(out, "Cannot open configuration file %s.\n", config.file_name.c_str());
      return kStatusFailed;
    }
    const int status = read_config_lines(file, config, out);
    std::fclose(file);
    return status;
  }
  // Only one name is shown: the one typed, else the one from the variable, which is present only
  // when there are three names, else the plain default.
  const std::string& last = settings.config_name_given ? settings.config_name_written
                            : names.size() > 2         ? names.back()
                                                       : names.front();
  std::fprintf(out, "Cannot open configuration file %s.\n", last.c_str());
  return kStatusFailed;
}

}  // namespace tessaron
