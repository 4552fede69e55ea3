/*
 * Finds out which configured rule fits an archive. The signature rules are tried first against
 * bytes read from the file; only when none matches does the first byte decide whether it is an ARC
 * archive. Such an archive goes through the sorter, which also reports the levels used, and these
 * pick the ARC rule. The ARC rules must have been put in order by order_arc_rules before that
 * choice.
 */
#include "tessaron/identify.h"

#include "tessaron/printable.h"

#include <algorithm>

#include "common/dos_file.h"
#include "tessaron/arc_format.h"
#include "tessaron/arc_sorter.h"
#include "tessaron/status.h"

namespace tessaron {

namespace {

constexpr std::size_t kWindowSize = 6;

ReadWindow read_at(std::FILE* file, std::int32_t offset) {
  ReadWindow window;
  window.offset = offset;
  // A negative offset counts back from the end: -2 starts at the second last byte. A failed seek
  // leaves the window empty.
  if (std::fseek(file, offset, offset >= 0 ? SEEK_SET : SEEK_END) != 0) return window;
  char bytes[kWindowSize];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  window.bytes.assign(bytes, got);
  return window;
}

bool window_matches(const ReadWindow& window, const std::string& signature) {
  return window.bytes.size() >= signature.size() && window.bytes.compare(0, signature.size(), signature) == 0;
}

}  // namespace

// Rules without arc6 come first, then lower levels before higher ones. Equal rules keep their
// given order.
void order_arc_rules(std::vector<ArcRule>& rules) {
  std::stable_sort(rules.begin(), rules.end(), [](const ArcRule& a, const ArcRule& b) {
    if (a.arc6 != b.arc6) return !a.arc6;
    return a.level < b.level;
  });
}

SignaturePass match_signatures(const std::vector<SignatureRule>& rules,
                               const std::function<ReadWindow(std::int32_t)>& read_window) {
  SignaturePass pass;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const SignatureRule& rule = rules[i];
    // Rules in a row with the same offset share one read. The first match wins, so the order of
    // the rules matters.
    if (!pass.last_read || pass.last_read->offset != rule.offset) pass.last_read = read_window(rule.offset);
    if (window_matches(*pass.last_read, rule.signature)) {
      pass.match = i;
      break;
    }
  }
  return pass;
}

std::optional<std::size_t> choose_arc_rule(const std::vector<ArcRule>& ordered_rules, std::uint8_t highest_level,
                                           bool extended) {
  for (std::size_t i = 0; i < ordered_rules.size(); ++i) {
    const ArcRule& rule = ordered_rules[i];
    // In ordered rules the first fit is the lowest sufficient level: with levels 5, 8 and 9, all
    // without arc6, a highest level of 8 picks index 1. An extended archive passes over rules
    // without arc6.
    if (rule.level >= highest_level && (!extended || rule.arc6)) return i;
  }
  return std::nullopt;
}

Identification identify_archive(const IdentifyRequest& request, const Config& config, std::FILE* out) {
  Identification id;
  const std::string path = request.directory + request.name;
  std::FILE* file = dos::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(out, "Error: cannot open %s.\n", printable(path).c_str());
    id.result = kStatusFailed;
    return id;
  }
  const SignaturePass pass =
      match_signatures(config.signature_rules, [file](std::int32_t offset) { return read_at(file, offset); });
  id.signature = pass.match;
  if (!id.signature) {
    // The last window serves again if it was read at offset 0; with no rules at all there is none,
    // and the start is read here.
    const ReadWindow start = pass.last_read && pass.last_read->offset == 0 ? *pass.last_read : read_at(file, 0);
    id.is_arc = !start.bytes.empty() && static_cast<std::uint8_t>(start.bytes[0]) == arc::kMarker;
  }
  std::fclose(file);
  if (!id.is_arc) return id;

  ArcLevel level;
  const int sorted = sort_arc_archive(
      {request.directory, request.name, request.sort_wanted, request.quiet, request.expected}, level, out);
  id.highest_level = level.highest;
  id.extended = level.extended;
  id.arc_members = level.members;
  id.invalid_arc = level.invalid;
  id.changed = level.changed;
  id.sorted = level.sorted;
  if (level.changed) {
    id.result = sorted;
    return id;
  }
  std::fprintf(out, "Highest ARC level found: %d.\n", static_cast<int>(level.highest));
  // A failed sort is only a warning, and a rule is still chosen; other failures end here without
  // one.
  if (sorted == kStatusSortFailed) {
    std::fputs("Warning: sort failed. Attempting extract anyway.\n", out);
  } else if (sorted != kStatusDone) {
    id.result = sorted;
    return id;
  }
  id.arc_rule = choose_arc_rule(config.arc_rules, level.highest, level.extended);
  return id;
}

}  // namespace tessaron
