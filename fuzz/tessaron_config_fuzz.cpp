// TESSARON.CFG: the input is the configuration file, read as tessaron reads
// it, and then every one of its lines split into tokens with both delimiter
// sets; the token routine always moves forward and ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/dos_file.h"
#include "fuzz_support.h"
#include "tessaron/config.h"
#include "tessaron/config_tokens.h"
#include "tessaron/identify.h"

namespace {

// Takes tokens until the routine reports none left. Only the position matters here, not the
// tokens.
void split_every_token(std::string_view line, std::string_view delimiters) {
  std::size_t at = 0;
  while (true) {
    const std::size_t before = at;
    if (!tessaron::next_token(line, at, delimiters)) break;
    // The position must grow with every token, or this loop would not end. It may stop one past
    // the end of the line: up to 6 for a line of 5 bytes.
    if (at <= before || at > line.size() + 1) fuzz::fail("the token routine did not move forward");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so one directory serves every input of the process; the visit below empties it each
  // time.
  static const fuzz::ScratchDirectory scratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto visit = scratch.enter();
  scratch.write("TESSARON.CFG", input);
  std::FILE* file = dos::fopen("TESSARON.CFG", "r");
  if (file == nullptr) fuzz::fail("cannot open the scratch configuration");
  tessaron::Config config;
  const int status = tessaron::read_config_lines(file, config, fuzz::null_console());
  std::fclose(file);
  if (status != 0 && status != 7) fuzz::fail("the configuration reader gave a status it does not document");
  tessaron::order_arc_rules(config.arc_rules);
  for (std::size_t i = 1; i < config.arc_rules.size(); ++i) {
    const auto& a = config.arc_rules[i - 1];
    const auto& b = config.arc_rules[i];
    // Rules go by rising arc6, then by rising level among equals; equal pairs may stand in either
    // order. Comparing neighbours is enough to prove the whole list.
    if (a.arc6 > b.arc6 || (a.arc6 == b.arc6 && a.level > b.level)) fuzz::fail("the ARC rules are out of order");
  }
  for (const auto& rule : config.signature_rules) {
    if (rule.signature.size() > tessaron::kSignatureLength) fuzz::fail("a signature is longer than five bytes");
  }
  std::size_t start = 0;
  // With <= the empty line after a last line feed is tried too: "a\n" gives "a" and "", and an
  // empty input gives one empty line.
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    split_every_token(line, tessaron::kFieldDelimiters);
    split_every_token(line, tessaron::kTemplateDelimiters);
    start = end + 1;
  }
  return 0;
}
