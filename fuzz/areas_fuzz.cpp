// AREAS.BBS, corvane's area list and the Opus area records, as a corvane run
// with "-f" reads them, under both area generations. The input is AREAS.BBS,
// then the area list AREAS.LST, then the records SYSTEM1.BBS and
// SYSTEM01.DAT. The scratch directory holds two small message areas, MSGS and
// ECHO, that the files may name.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/run.h"
#include "fuzz_support.h"

namespace {

void write_area(const fuzz::ScratchDirectory& scratch, const std::string& directory) {
  std::filesystem::create_directory(std::filesystem::path(scratch.path()) / directory);
  std::string header(190, '\0');
  header.replace(72, 5, "Hello");
  scratch.write(directory + "/1.MSG", header + "first");
  header.replace(72, 9, "Re: Hello");
  scratch.write(directory + "/2.MSG", header + "second");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 4);
  static constexpr const char* kPartNames[] = {"AREAS.BBS", "AREAS.LST", "SYSTEM1.BBS", "SYSTEM01.DAT"};
  for (const bool opus11 : {false, true}) {
    const auto visit = scratch.enter();
    write_area(scratch, "MSGS");
    write_area(scratch, "ECHO");
    for (std::size_t i = 0; i < parts.size(); ++i) scratch.write(kPartNames[i], parts[i]);
    std::vector<std::string> args = {"-f", "AREAS.LST"};
    if (opus11) args.push_back("-o");
    args.insert(args.end(), {"-q", "+AREAS.BBS"});
    const int status = corvane::run(args, fuzz::null_console());
    if (status < 0 || status > 2) fuzz::fail("corvane ended with a status it does not document");
  }
  return 0;
}
