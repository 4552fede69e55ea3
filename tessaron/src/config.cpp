#include "tessaron/config.h"

#include <cstdlib>
#include <cstring>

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

std::string cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// The command template: the rest of the line, without its leading blanks and tabs.
std::optional<std::string> template_field(std::string_view line, std::size_t& at) {
  auto text = next_token(line, at, kTemplateDelimiters);
  if (!text) return std::nullopt;
  const auto first = text->find_first_not_of(" \t");
  text->erase(0, first == std::string::npos ? text->size() : first);
  return text;
}

bool read_arc_line(std::string_view line, std::size_t at, bool arc6, Config& config) {
  const auto level = next_token(line, at, kFieldDelimiters);
  if (!level) return false;
  const auto overwrite = next_token(line, at, kFieldDelimiters);
  if (!overwrite) return false;
  const auto no_overwrite = next_token(line, at, kFieldDelimiters);
  if (!no_overwrite) return false;
  auto command = template_field(line, at);
  if (!command) return false;
  ArcRule rule;
  rule.level = static_cast<std::uint8_t>(parse_decimal(*level));
  rule.arc6 = arc6;
  rule.overwrite_switch = cut(*overwrite, kSwitchLength);
  rule.no_overwrite_switch = cut(*no_overwrite, kSwitchLength);
  rule.command_template = std::move(*command);
  config.arc_rules.push_back(std::move(rule));
  return true;
}

bool read_signature_line(std::string_view line, std::size_t at, Config& config) {
  const auto offset = next_token(line, at, kFieldDelimiters);
  if (!offset) return false;
  const auto signature = next_token(line, at, kFieldDelimiters);
  if (!signature) return false;
  const auto overwrite = next_token(line, at, kFieldDelimiters);
  if (!overwrite) return false;
  const auto no_overwrite = next_token(line, at, kFieldDelimiters);
  if (!no_overwrite) return false;
  auto command = template_field(line, at);
  if (!command) return false;
  SignatureRule rule;
  rule.offset = parse_decimal(*offset);
  rule.signature = cut(*signature, kSignatureLength);
  rule.overwrite_switch = cut(*overwrite, kSwitchLength);
  rule.no_overwrite_switch = cut(*no_overwrite, kSwitchLength);
  rule.command_template = std::move(*command);
  config.signature_rules.push_back(std::move(rule));
  return true;
}

bool second_token_is(std::string_view line, std::size_t at, std::string_view word) {
  const auto token = next_token(line, at, kFieldDelimiters);
  return token && dos::iequals(*token, word);
}

}  // namespace

int read_config_lines(std::FILE* file, Config& config, std::FILE* out) {
  char buffer[kConfigLineBuffer];
  bool in_block = false;
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    const std::string_view line(buffer, std::strlen(buffer));
    std::size_t at = 0;
    const auto first = next_token(line, at, kFieldDelimiters);
    if (!first) continue;
    if (!in_block) {
      in_block = dos::iequals(*first, "BEGIN") && second_token_is(line, at, "TESSARON");
      continue;
    }
    bool complete = true;
    if (first->size() >= 3 && dos::iequals(first->substr(0, 3), "ARC")) {
      complete = read_arc_line(line, at, first->size() >= 4 && (*first)[3] == '6', config);
    } else if (dos::iequals(*first, "SIGNATURE")) {
      complete = read_signature_line(line, at, config);
    } else if (dos::iequals(*first, "NOSORT")) {
      config.no_sort = true;
    } else if (dos::iequals(*first, "END")) {
      if (second_token_is(line, at, "TESSARON")) in_block = false;
    }
    if (!complete) {
      std::fputs("Syntax error in config file.\n", out);
      return kStatusSyntaxError;
    }
  }
  return kStatusDone;
}

std::vector<std::string> config_candidates(const RunSettings& settings, const std::string& own_path) {
  if (settings.config_name_given) return {settings.config_name};
  std::vector<std::string> names{kDefaultName, directory_part(dos::to_upper(own_path)) + kDefaultName};
  if (const char* named = std::getenv("ZIREZAD")) names.push_back(dos::to_upper(named));
  return names;
}

int load_config(const RunSettings& settings, const std::string& own_path, Config& config, std::FILE* out) {
  const auto names = config_candidates(settings, own_path);
  for (const auto& name : names) {
    std::FILE* file = dos::fopen(name, "r");
    if (file == nullptr) continue;
    config.file_name = dos::native_path(name);
    const int status = read_config_lines(file, config, out);
    std::fclose(file);
    return status;
  }
  const std::string& last = settings.config_name_given || names.size() > 2 ? names.back() : names.front();
  std::fprintf(out, "Cannot open configuration file %s.\n", last.c_str());
  return kStatusFailed;
}

}  // namespace tessaron
