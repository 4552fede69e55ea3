// Archive identification and the ARC sort on disk: the input is a mail
// bundle, identified under the sample configuration's signatures and ARC
// rules. Whatever the bytes, the bundle is not lost: after a sort the archive
// holds exactly the members it held before, and no VEVORAMP.$$$ is left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "arc_members.h"
#include "common/dos_file.h"
#include "fuzz_support.h"
#include "tessaron/config.h"
#include "tessaron/identify.h"

namespace {

// Each input is written to disk as a bundle, its members are listed from memory, identify_archive
// runs on the file, and the file is then read back and compared with the input. The scratch
// directory and the parsed configuration are set up once and shared by later inputs, so the bundle
// is written anew each time.
constexpr const char* kConfiguration =
    "BEGIN TESSARON\n"
    "SIGNATURE 0 <50 4B 03 04> -o -n unzip -j %1%2 %3 %4\n"
    "SIGNATURE 2 -lh f \"\" lha -e%1%2i %3 %4\n"
    "SIGNATURE -3 <FF FE FD> a b tail %3\n"
    "ARC 2 \"\" \"\" arc2 x %3 %4\n"
    "ARC 9 \"\" \"\" nomarch -U %3 %4\n"
    "ARC6 9 \"\" \"\" arc6 x %3 %4\n"
    "END TESSARON\n";

// The static is filled on the first call only, so later calls ignore their argument. The rules are
// put in order before the configuration is handed out.
const tessaron::Config& configuration(const fuzz::ScratchDirectory& scratch) {
  static const tessaron::Config config = [&] {
    const auto visit = scratch.enter();
    scratch.write("TESSARON.CFG", kConfiguration);
    std::FILE* file = dos::fopen("TESSARON.CFG", "r");
    tessaron::Config read;
    if (file == nullptr || tessaron::read_config_lines(file, read, fuzz::null_console()) != 0) {
      fuzz::fail("the fuzz configuration does not read");
    }
    std::fclose(file);
    tessaron::order_arc_rules(read.arc_rules);
    return read;
  }();
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const tessaron::Config& config = configuration(scratch);
  const std::string_view bundle(reinterpret_cast<const char*>(data), size);
  const auto visit = scratch.enter();
  scratch.write("0000FFFF.MO0", bundle);
  std::vector<fuzz::ArcMember> before;
  // Listed from the input's own bytes, so a sort of the file cannot affect this side of the
  // comparison.
  const bool walkable = fuzz::arc_members_of(bundle, before);

  const tessaron::IdentifyRequest request{scratch.path() + "/", "0000FFFF.MO0", true, true, std::nullopt};
  const tessaron::Identification found = tessaron::identify_archive(request, config, fuzz::null_console());
  // Result 4 passes here but fails the next check, which gives it a message of its own.
  if (found.result != 0 && found.result != 1 && found.result != 3 && found.result != 4 && found.result != 5) {
    fuzz::fail("identification gave a result it does not document");
  }
  if (std::filesystem::exists(std::filesystem::path(scratch.path()) / "VEVORAMP.$$$") || found.result == 4) {
    fuzz::fail("a sort of a healthy archive left its members in VEVORAMP.$$$");
  }
  const std::string after = scratch.read("0000FFFF.MO0");
  // Without a walkable member list, or with an extended result, the file must match byte for byte.
  if (!walkable || found.extended) {
    if (after != bundle) fuzz::fail("an archive that was not to be sorted changed");
    return 0;
  }
  std::vector<fuzz::ArcMember> members_after;
  if (!fuzz::arc_members_of(after, members_after)) fuzz::fail("the sorted archive cannot be walked");
  // Order may change, so both lists are sorted first. Repeats still count: A, A, B against A, B, B
  // fails, where sets would match.
  std::sort(before.begin(), before.end());
  std::sort(members_after.begin(), members_after.end());
  if (before != members_after) fuzz::fail("the sort lost, doubled or changed a member");
  return 0;
}
