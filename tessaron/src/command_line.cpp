/*
 * Reads the arguments into a RunSettings and then makes its fields agree with the chosen mode.
 * Switches may stand anywhere; the first other argument is the archive name and the rest form the
 * file list. parse_command_line only records what was given, so apply_mode_rules has to come after
 * it, when the whole line is known.
 */
#include "tessaron/command_line.h"

#include "common/ascii.h"
#include "common/command_args.h"
#include "tessaron/decimal.h"

namespace tessaron {

namespace {

constexpr std::int32_t kLargestLimit = 32767;

std::int16_t bundle_limit(const std::string& digits_after_letter) {
  std::int32_t limit = 0;
  for (char c : digits_after_letter) {
    if (c < '0' || c > '9') break;
    limit = limit * 10 + (c - '0');
    // Capped after each digit, so long input cannot overflow: 40000 gives 32767. No digits give 0.
    if (limit > kLargestLimit) limit = kLargestLimit;
  }
  return static_cast<std::int16_t>(limit);
}

// "net/node" or "net.node"; a missing part is 0.
void read_address(const std::string& text, RunSettings& settings) {
  // For 100/5 this relies on parse_decimal stopping at the separator; the node is read from the
  // text after it.
  settings.my_net = static_cast<std::uint16_t>(parse_decimal(text));
  const auto split = text.find_first_of("/.");
  settings.my_node = split == std::string::npos ? 0 : static_cast<std::uint16_t>(parse_decimal(text.substr(split + 1)));
}

void apply_switch(const std::string& arg, RunSettings& settings) {
  // A lone switch character has no letter and is ignored, as are unknown letters below.
  if (arg.size() < 2) return;
  const std::string rest = arg.substr(2);
  switch (dos::ascii_upper(arg[1])) {
    case 'C':
      settings.config_name = dos::to_upper(rest);
      // The spelling as typed is kept for the message shown when the file cannot be opened.
      settings.config_name_written = rest;
      settings.config_name_given = true;
      break;
    case 'D': settings.delete_after_extraction = true; break;
    case 'F':
      settings.bundle_mode = true;
      settings.bundle_limit = bundle_limit(rest);
      break;
    case '#': settings.digits_only = true; break;
    case 'M':
      settings.show_source = true;
      read_address(rest, settings);
      break;
    case 'N': settings.no_sort = true; break;
    case 'O':
    case 'R': settings.overwrite = true; break;
    case 'Q': settings.quiet = true; break;
    case 'I': settings.ignore_archiver_errors = true; break;
    default: break;
  }
}

// The text must not be empty, since back() needs a character; apply_mode_rules tests for that
// first.
bool ends_directory_text(const std::string& text) {
  const char last = text.back();
  return last == '\\' || last == '/' || last == ':';
}

}  // namespace

bool is_usage_request(const std::vector<std::string>& args) { return args.size() == 1 && args[0] == "?"; }

bool is_switch(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  // A slash begins a switch only when the argument does not name a Linux path.
  return arg[0] == '/' && !dos::names_linux_path(arg);
}

RunSettings parse_command_line(const std::vector<std::string>& args) {
  RunSettings settings;
  for (std::string arg : args) {
    // Only the text before a newline counts, so an argument that begins with one is skipped.
    if (const auto newline = arg.find('\n'); newline != std::string::npos) arg.resize(newline);
    if (arg.empty()) continue;
    if (is_switch(arg)) {
      apply_switch(arg, settings);
    } else if (!settings.archive_name_given) {
      settings.archive_name = dos::to_upper(arg);
      settings.archive_name_given = true;
    } else {
      // The names are joined by blanks in the order given.
      if (!settings.file_list.empty()) settings.file_list += ' ';
      settings.file_list += arg;
    }
  }
  return settings;
}

void apply_mode_rules(RunSettings& settings) {
  std::string& name = settings.archive_name;
  if (settings.bundle_mode) {
    // Bundle mode overrules the switches: with F, an N has no effect wherever it stands on the
    // line.
    settings.delete_after_extraction = true;
    settings.overwrite = true;
    settings.no_sort = false;
    if (!name.empty() && !ends_directory_text(name)) name += '/';
    return;
  }
  // Only the last component is tested for a dot: IN.DIR/MAIL becomes IN.DIR/MAIL.* in spite of the
  // dot in the directory.
  const std::string last_component = name.substr(directory_part(name).size());
  if (last_component.find('.') == std::string::npos) name += ".*";
}

// The separator is kept: C:X.ARC gives C: and a bare name gives an empty text.
std::string directory_part(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string{} : path.substr(0, cut + 1);
}

}  // namespace tessaron
