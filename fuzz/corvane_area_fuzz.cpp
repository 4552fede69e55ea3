// A message area for the reply-chain linker: the input is up to twelve
// message files 1.MSG, 2.MSG, ... Whatever their headers hold, corvane
// changes nothing but the two link fields of a header, and never a body or a
// file's length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/run.h"
#include "fuzz_support.h"
#include "message_area.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 12);
  const auto visit = scratch.enter({"AREA"});
  std::vector<std::string> names;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    names.push_back("AREA/" + std::to_string(i + 1) + ".MSG");
    scratch.write(names.back(), parts[i]);
  }
  const int status = corvane::run({"-q", "AREA"}, fuzz::null_console());
  if (status < corvane::kExitDone || status > corvane::kExitAreaSkipped)
    fuzz::fail("corvane ended with a status it does not document");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!fuzz::only_links_changed(std::string(parts[i]), scratch.read(names[i]))) {
      fuzz::fail("corvane changed more of a message file than its links");
    }
  }
  return 0;
}
