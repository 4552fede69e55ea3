// tessaron's names and words: the input's parts are the command line (one
// argument a line), an archiver command template, its overwrite and
// no-overwrite switches, an archive path, a file list, and the names of the
// files in the bundle directory IN (one a line).
// - A whole run with that command line, under a configuration that knows no
//   archiver: the settings report for any switches, and in mail-bundle mode
//   the refusal that leaves every bundle alone (in single-archive mode the
//   archives of no known type). The status is one tessaron documents, and
//   the directory holds the same bundles' bytes as before: none lost, none
//   doubled.
// - The template expanded: no word is empty, a blank splits words except
//   inside the archive path, which reaches the archiver whole at least once
//   for each %3.
// - The sending node read from each name, and the next BAD_ARC name for the
//   directory: above every BAD_ARC number there, at least three digits, free.
// Arguments that could name a place outside the scratch directory are refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "fuzz_support.h"
#include "tessaron/archiver.h"
#include "tessaron/bundles.h"
#include "tessaron/run.h"
#include "tessaron/status.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfiguration = "BEGIN TESSARON\nEND TESSARON\n";

std::vector<std::string> lines_of(std::string_view text, std::size_t limit) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size() && lines.size() < limit) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool is_plain_name(const std::string& name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

// The bytes of every regular file of a directory, sorted.
std::vector<std::string> contents_of(const fuzz::ScratchDirectory& scratch, const std::string& directory) {
  std::vector<std::string> contents;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(scratch.path()) / directory, error)) {
    if (entry.is_regular_file(error))
      contents.push_back(scratch.read(directory + "/" + entry.path().filename().string()));
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

void check_expansion(const tessaron::ArchiverCall& call) {
  const tessaron::CommandLine command = tessaron::expand_command(call);
  const std::string& archive = call.archive_argument.empty() ? call.archive_path : call.archive_argument;
  std::size_t placeholders = 0;
  for (std::size_t i = 0; i + 1 < call.command_template.size(); ++i) {
    if (call.command_template[i] != '%') continue;
    if (call.command_template[++i] == '3') ++placeholders;
  }
  std::size_t whole = 0;
  for (const auto& word : command.words) {
    if (word.empty()) fuzz::fail("an empty word");
    std::string rest = word;
    if (!archive.empty()) {
      for (std::size_t at = rest.find(archive); at != std::string::npos; at = rest.find(archive, at)) {
        rest.erase(at, archive.size());
        ++whole;
      }
    }
    if (rest.find(' ') != std::string::npos) fuzz::fail("a blank outside the archive path did not split the words");
  }
  if (!archive.empty() && archive.find_first_not_of(' ') != std::string::npos && whole < placeholders) {
    fuzz::fail("the archive path did not reach the archiver whole");
  }
}

void check_sending_node(const std::string& name) {
  constexpr std::uint16_t kNet = 0xFFF0, kNode = 0x0102;
  const auto node = tessaron::sending_node(name, kNet, kNode);
  const auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  const bool readable = name.size() >= 8 && std::all_of(name.begin(), name.begin() + 8, is_hex);
  if (node.has_value() != readable) fuzz::fail("a sending node read from a name that is not one, or missed");
  if (!node) return;
  const auto group = [&](std::size_t at) {
    return static_cast<std::uint16_t>(std::stoul(name.substr(at, 4), nullptr, 16));
  };
  if (node->net != static_cast<std::uint16_t>(kNet + group(0)) ||
      node->node != static_cast<std::uint16_t>(kNode + group(4))) {
    fuzz::fail("the sending node is not the name's groups added to this node");
  }
}

// The digits after "BAD_ARC." (any case), without leading zeros, or nothing.
std::optional<std::string> bad_arc_number(const std::string& name) {
  constexpr std::string_view kStem = "BAD_ARC.";
  if (name.size() <= kStem.size() || !dos::iequals(std::string_view(name).substr(0, kStem.size()), kStem))
    return std::nullopt;
  const std::string digits = name.substr(kStem.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : digits.substr(first);
}

bool number_below(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

void check_bad_arc_name(const fuzz::ScratchDirectory& scratch, const std::vector<std::string>& names) {
  const std::string chosen = tessaron::next_bad_arc_name(scratch.path() + "/IN/");
  const auto number = bad_arc_number(chosen);
  if (!number || chosen.size() < 11) fuzz::fail("the BAD_ARC name is no BAD_ARC name of three digits or more");
  for (const auto& name : names) {
    if (dos::iequals(name, chosen)) fuzz::fail("the BAD_ARC name is taken");
    const auto taken = bad_arc_number(name);
    if (taken && !number_below(*taken, *number)) fuzz::fail("the BAD_ARC number is not above every one there");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 7);
  std::vector<std::string> args = lines_of(parts[0], 12);
  for (const auto& arg : args) {
    const bool is_switch = !arg.empty() && (arg[0] == '-' || arg[0] == '/');
    if (fuzz::names_outside(arg) && !(arg.size() == 2 && arg[0] == '/')) return -1;
    if (is_switch && arg.size() > 2 && fuzz::names_outside(arg.substr(2))) return -1;  // such as -C/etc/x
  }
  const auto part = [&](std::size_t i) { return i < parts.size() ? std::string(parts[i]) : std::string(); };
  std::vector<std::string> names;
  for (auto& name : lines_of(part(6), 16)) {
    if (is_plain_name(name)) names.push_back(name);
  }

  const auto visit = scratch.enter();
  scratch.write("TESSARON.CFG", kConfiguration);
  fs::create_directory(fs::path(scratch.path()) / "IN");
  for (std::size_t i = 0; i < names.size(); ++i) scratch.write("IN/" + names[i], "bundle " + std::to_string(i));
  const auto before = contents_of(scratch, "IN");
  const int status = tessaron::run(args, scratch.path() + "/tessaron", fuzz::null_console());
  if (status < tessaron::kStatusDone || status > tessaron::kStatusMembersLeftOut) {
    fuzz::fail("tessaron ended with a status it does not document");
  }
  if (contents_of(scratch, "IN") != before) fuzz::fail("a bundle was lost or doubled");

  tessaron::ArchiverCall call{part(2), part(3), part(1), part(4), part(5), size % 2 == 0, {}};
  check_expansion(call);
  call.archive_argument = "/in/" + call.archive_path;
  check_expansion(call);
  for (const auto& name : names) check_sending_node(name);
  // Only the names as the directory holds them now (the run may have set some aside).
  std::vector<std::string> now;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(scratch.path()) / "IN", error))
    now.push_back(entry.path().filename().string());
  check_bad_arc_name(scratch, now);
  return 0;
}
