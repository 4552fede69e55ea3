/*
 * Screens a configuration for outside file names and runs grimvale inside this process on files
 * placed in the scratch directory.
 */
#include "grimvale_compile.h"

#include <algorithm>
#include <string>

#include "grimvale/run_driver.h"

namespace fuzz {

bool configuration_names_outside(std::string_view text) {
  std::string lower(text);
  // The keywords below are in small letters, so the text is lowered first, ASCII letters only.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::size_t start = 0;
  while (start < lower.size()) {
    const std::size_t end = std::min(lower.find('\n', start), lower.size());
    const std::string_view line = std::string_view(lower).substr(start, end - start);
    // The keyword may stand anywhere in the line, even in a comment; that refuses some harmless
    // inputs.
    const bool names_a_file = line.find("include") != std::string_view::npos ||
                              line.find("mylist") != std::string_view::npos ||
                              line.find("pvtlist") != std::string_view::npos;
    if (names_a_file && names_outside(line)) return true;
    start = end + 1;
  }
  return false;
}

void compile_with(const ScratchDirectory& scratch, const std::vector<NamedFile>& files,
                  const std::vector<const char*>& args) {
  // Entering empties the directory, so it comes before the writes, and the visit must last until
  // the run returns.
  const auto visit = scratch.enter();
  for (const auto& [name, bytes] : files) scratch.write(name, bytes);
  const int status = grimvale::run_grimvale(std::vector<std::string>(args.begin(), args.end()));
  if (status != 0 && status != 1) fail("grimvale ended with a status it does not document");
}

}  // namespace fuzz
