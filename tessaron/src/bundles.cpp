/*
 * Builds the list of archives for a run and works out two things from names: the node that sent a
 * mail bundle and the next BAD_ARC name. The list is made by one search of the directory in either
 * mode and comes out oldest first. Nothing is created or renamed here.
 */
#include "tessaron/bundles.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "common/find.h"

namespace tessaron {

const char* const kBundlePatterns[7] = {"*.SU?", "*.MO?", "*.TU?", "*.WE?", "*.TH?", "*.FR?", "*.SA?"};

namespace {

constexpr std::int64_t kLargestBadArcNumber = 99999999;

bool ends_in_digit(const std::string& name) { return !name.empty() && name.back() >= '0' && name.back() <= '9'; }

void add_matches(const std::string& pattern, bool digits_only, std::vector<BundleEntry>& list) {
  dos::FindRecord found;
  for (int rc = dos::find_first(pattern, 0, found); rc == 0; rc = dos::find_next(found)) {
    if (digits_only && !ends_in_digit(found.name)) continue;
    list.push_back({found.name, found.write_time, found.write_date, found.size});
  }
}

// Gives the value of four hex digits, at most 65535, or -1 when the text is too short or holds
// another character.
int hex_group(const std::string& text, std::size_t from) {
  int value = 0;
  for (std::size_t i = from; i < from + 4; ++i) {
    if (i >= text.size()) return -1;
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::vector<BundleEntry> build_archive_list(const RunSettings& settings) {
  std::vector<BundleEntry> list;
  if (settings.bundle_mode) {
    // The directory is read once; each pattern then takes its names in the
    // order a search of its own would find them.
    std::vector<BundleEntry> files;
    // The pattern is appended directly, so archive_name must be empty or end in a separator, as
    // apply_mode_rules leaves it.
    add_matches(settings.archive_name + "*.*", settings.digits_only, files);
    for (const char* pattern : kBundlePatterns) {
      std::copy_if(files.begin(), files.end(), std::back_inserter(list),
                   [pattern](const BundleEntry& entry) { return dos::wildcard_match(pattern, entry.name); });
    }
  } else {
    add_matches(settings.archive_name, settings.digits_only, list);
  }
  // The sort must be stable: files with the same date and time keep the search order, or in bundle
  // mode the order of the patterns.
  std::stable_sort(list.begin(), list.end(), [](const BundleEntry& a, const BundleEntry& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.time < b.time;
  });
  return list;
}

std::optional<NodeAddress> sending_node(const std::string& bundle_name, std::uint16_t my_net, std::uint16_t my_node) {
  const int net = hex_group(bundle_name, 0);
  const int node = hex_group(bundle_name, 4);
  if (net < 0 || node < 0) return std::nullopt;
  // The name holds differences from this node's own address, and the cast wraps the sum at 65536:
  // with my_net 100, 0001 gives net 101 and FFFF gives net 99.
  return NodeAddress{static_cast<std::uint16_t>(net + my_net), static_cast<std::uint16_t>(node + my_node)};
}

std::string next_bad_arc_name(const std::string& directory) {
  // Starting at -1 makes the first name BAD_ARC.000.
  std::int64_t largest = -1;
  dos::FindRecord found;
  // Directories are searched for as well, so one named BAD_ARC.005 also uses up its number.
  for (int rc = dos::find_first(directory + "BAD_ARC.*", dos::kAttrDirectory, found); rc == 0;
       rc = dos::find_next(found)) {
    const auto dot = found.name.find('.');
    std::int64_t number = 0;
    for (std::size_t i = dot == std::string::npos ? found.name.size() : dot + 1; i < found.name.size(); ++i) {
      const char c = found.name[i];
      if (c < '0' || c > '9') break;
      // Capped at each digit, so a long extension cannot overflow. An extension that does not
      // begin with a digit counts as 0.
      number = std::min(number * 10 + (c - '0'), kLargestBadArcNumber);
    }
    largest = std::max(largest, number);
  }
  char extension[24];
  // One above the largest, so gaps are not filled: 000 and 007 give 008. Three digits are the
  // minimum width; 999 is followed by 1000.
  std::snprintf(extension, sizeof extension, "%03lld", static_cast<long long>(largest + 1));
  return std::string("BAD_ARC.") + extension;
}

}  // namespace tessaron
