// A sequara run on an area from the input: the switches (one line of words),
// the sysop's LASTREAD file, LASTREAD.BBS, then up to twelve message files.
// Whatever they hold, no message body is made up or doubled, the pointer
// files keep their lengths, and the status is one sequara documents. Words
// that could name a place outside the scratch directory are refused.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "message_area.h"
#include "sequara/run.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 15);
  const auto visit = scratch.enter({"AREA"});
  const fs::path area = fs::path(scratch.path()) / "AREA";

  std::vector<std::string> args;
  std::istringstream words{std::string(parts[0].substr(0, parts[0].find('\n')))};
  for (std::string word; args.size() < 12 && words >> word;) {
    // A switch letter after "/" is no path; any other word that could name a
    // directory outside the scratch directory would be renumbered there.
    if (fuzz::names_outside(word) && !(word.size() == 2 && word[0] == '/')) return -1;
    args.push_back(word);
  }
  args.push_back("AREA");
  if (parts.size() > 1) scratch.write("AREA/LASTREAD", parts[1]);
  if (parts.size() > 2) scratch.write("AREA/LASTREAD.BBS", parts[2]);
  std::map<std::string, int> before;  // the bodies as written, not read back
  for (std::size_t i = 3; i < parts.size(); ++i) {
    scratch.write("AREA/" + std::to_string(i - 2) + ".MSG", parts[i]);
    ++before[std::string(fuzz::body_of(parts[i]))];
  }

  const int status = sequara::run(args, fuzz::null_console());
  if (status != sequara::kExitDone && status != sequara::kExitFailed)
    fuzz::fail("sequara gave a status it does not document");
  fuzz::check_no_body_made_up(before, fuzz::bodies_in(area));
  if (parts.size() > 1 && scratch.read("AREA/LASTREAD").size() != parts[1].size()) {
    fuzz::fail("LASTREAD changed its length");
  }
  if (parts.size() > 2 && scratch.read("AREA/LASTREAD.BBS").size() != parts[2].size()) {
    fuzz::fail("LASTREAD.BBS changed its length");
  }
  return 0;
}
