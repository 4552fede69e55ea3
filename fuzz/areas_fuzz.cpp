// AREAS.BBS, corvane's area list and the Opus area records, as a corvane run
// with "-f" reads them, under one of the two area generations (chosen by the
// input). The input is AREAS.BBS, then the area list AREAS.LST, then the
// records SYSTEM1.BBS and SYSTEM01.DAT. The scratch directory holds two small
// message areas, MSGS and ECHO, that the files may name; an input that could
// name a directory outside it is refused, as corvane would rewrite the links
// of the messages there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "area_records.h"
#include "corvane/run.h"
#include "fuzz_support.h"

namespace {

// A message of the areas: a header with only its subject, then the body.
std::string message(std::string_view subject, std::string_view body) {
  std::string file(190, '\0');
  file.replace(72, subject.size(), subject);
  return file.append(body);
}

void write_area(const fuzz::ScratchDirectory& scratch, const std::string& directory) {
  static const std::string first = message("Hello", "first");
  static const std::string second = message("Re: Hello", "second");
  scratch.write(directory + "/1.MSG", first);
  scratch.write(directory + "/2.MSG", second);
}

bool stays_inside(const std::vector<std::string_view>& parts) {
  if (fuzz::names_outside(parts[0])) return false;
  if (parts.size() > 1 && fuzz::names_outside(parts[1])) return false;
  if (parts.size() > 2 && fuzz::names_outside(fuzz::system_bbs_directory(parts[2]))) return false;
  if (parts.size() > 3 && fuzz::names_outside(fuzz::system_dat_directory(parts[3]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 4);
  if (!stays_inside(parts)) return -1;
  static constexpr const char* kPartNames[] = {"AREAS.BBS", "AREAS.LST", "SYSTEM1.BBS", "SYSTEM01.DAT"};
  const bool opus11 = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size)) % 2;
  const auto visit = scratch.enter({"MSGS", "ECHO"});
  write_area(scratch, "MSGS");
  write_area(scratch, "ECHO");
  for (std::size_t i = 0; i < parts.size(); ++i) scratch.write(kPartNames[i], parts[i]);
  std::vector<std::string> args = {"-f", "AREAS.LST"};
  if (opus11) args.push_back("-o");
  args.insert(args.end(), {"-q", "+AREAS.BBS"});
  const int status = corvane::run(args, fuzz::null_console());
  if (status < corvane::kExitDone || status > corvane::kExitAreaSkipped)
    fuzz::fail("corvane ended with a status it does not document");
  return 0;
}
