// sequara on an area given by its number, as a BBS's batch file runs it: the
// input's first line holds the switches and the area number (such as
// "-O -M -R 5"); its parts after that are the area record (written as
// SYSTEMn.BBS and as SYSTEMxx.DAT for the number), USER.BBS, USER.DAT, the
// area's LASTREAD.BBS and up to ten message files of the area AREA. Whatever
// they hold, no message body is made up or doubled, the user and last-read
// files keep their lengths, and the status is one sequara documents. A record
// or a word that could name a directory outside the scratch directory is
// refused.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "area_records.h"
#include "fuzz_support.h"
#include "message_area.h"
#include "sequara/run.h"

namespace {

namespace fs = std::filesystem;

// The area number of the command line: its first word of digits only.
std::string area_number(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (!arg.empty() && arg.size() <= 5 && arg.find_first_not_of("0123456789") == std::string::npos) return arg;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  std::vector<std::string> args;
  std::istringstream words{std::string(input.substr(0, line_end))};
  for (std::string word; args.size() < 10 && words >> word;) {
    if (fuzz::names_outside(word) && !(word.size() == 2 && word[0] == '/')) return -1;
    args.push_back(word);
  }
  const std::string_view rest = line_end < input.size() ? input.substr(line_end + 1) : std::string_view();
  const auto parts = fuzz::split_parts(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), 15);
  if (parts.size() > 1 && (fuzz::names_outside(fuzz::system_bbs_directory(parts[1])) ||
                           fuzz::names_outside(fuzz::system_dat_directory(parts[1])))) {
    return -1;
  }

  const auto visit = scratch.enter({"AREA"});
  const fs::path area = fs::path(scratch.path()) / "AREA";
  const std::string number = area_number(args);
  if (parts.size() > 1 && !number.empty()) {
    char dat_name[32];
    std::snprintf(dat_name, sizeof dat_name, "SYSTEM%02X.DAT", static_cast<unsigned>(std::stoul(number)));
    scratch.write("SYSTEM" + number + ".BBS", parts[1]);
    scratch.write(dat_name, parts[1]);
  }
  static constexpr const char* kNames[] = {"USER.BBS", "USER.DAT", "AREA/LASTREAD.BBS"};
  for (std::size_t i = 2; i < parts.size() && i < 5; ++i) scratch.write(kNames[i - 2], parts[i]);
  std::map<std::string, int> before;  // the bodies as written, not read back
  for (std::size_t i = 5; i < parts.size(); ++i) {
    scratch.write("AREA/" + std::to_string(i - 4) + ".MSG", parts[i]);
    ++before[std::string(fuzz::body_of(parts[i]))];
  }

  const int status = sequara::run(args, fuzz::null_console());
  if (status != sequara::kExitDone && status != sequara::kExitFailed)
    fuzz::fail("sequara gave a status it does not document");
  fuzz::check_no_body_made_up(before, fuzz::bodies_in(area));
  for (std::size_t i = 2; i < parts.size() && i < 5; ++i) {
    if (scratch.read(kNames[i - 2]).size() != parts[i].size())
      fuzz::fail("a user or last-read file changed its length");
  }
  return 0;
}
