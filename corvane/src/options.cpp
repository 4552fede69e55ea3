/*
 * Makes one left-to-right pass over the arguments with a single cursor, so a switch counts only at
 * its own place: f with its list name, then o, then q, then a '+' word. Whatever is left becomes
 * area text, where misplaced_switch later finds switches that came too late.
 */
#include "corvane/options.h"

#include "common/ascii.h"

namespace corvane {

namespace {

bool is_switch(const std::string& arg, char letter) {
  return arg.size() == 2 && (arg[0] == '-' || arg[0] == '/') && dos::ascii_lower(arg[1]) == letter;
}

bool is_any_switch(const std::string& arg) {
  if (!arg.empty() && arg[0] == '+') return true;
  return is_switch(arg, 'f') || is_switch(arg, 'o') || is_switch(arg, 'q');
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  std::size_t at = 0;
  if (at < args.size() && is_switch(args[at], 'f')) {
    ++at;
    // When -f is the last argument no list name is stored, so the caller sees neither a list nor
    // an area.
    if (at < args.size()) options.list_file = args[at++];
  }
  if (at < args.size() && is_switch(args[at], 'o')) {
    options.generation = msgbase::AreaGeneration::kOpus11;
    ++at;
  }
  if (at < args.size() && is_switch(args[at], 'q')) {
    options.quiet = true;
    ++at;
  }
  if (at < args.size() && !args[at].empty() && args[at][0] == '+') {
    options.area_file = args[at].substr(1);
    ++at;
  }
  options.area_texts.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
  return options;
}

std::optional<std::string> misplaced_switch(const Options& options,
                                            const std::function<bool(const std::string&)>& names_an_area) {
  for (const std::string& text : options.area_texts)
    if (is_any_switch(text) && !names_an_area(text)) return text;
  return std::nullopt;
}

}  // namespace corvane
