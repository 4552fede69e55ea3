// The viewer's saved parameters: the input is a user profile file (os2.ini),
// then a raw INITPARMS record. The profile is read as the viewer reads its
// slot's record, the record decoded; a record encodes to bytes that decode to
// the same record, its texts always end within their fields, and writing the
// record back gives a profile that holds it (a damaged file set aside whole).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "initparms.h"
#include "pm/pmshl.h"

namespace {

constexpr HAB kHab = 1;
constexpr const char* kApp = "Scryvel";
constexpr const char* kKey = "InitParms#1";

void check_record(const unsigned char (&bytes)[kInitParmsSize]) {
  const INITPARMS parms = DecodeInitParms(bytes);
  if (std::memchr(parms.szPipe, 0, sizeof parms.szPipe) == nullptr) fuzz::fail("the pipe name has no end");
  if (std::memchr(parms.szFacename, 0, sizeof parms.szFacename) == nullptr) fuzz::fail("the face name has no end");
  unsigned char again[kInitParmsSize];
  EncodeInitParms(parms, again);
  const INITPARMS decoded = DecodeInitParms(again);
  unsigned char third[kInitParmsSize];
  EncodeInitParms(decoded, third);
  if (std::memcmp(again, third, sizeof again) != 0) fuzz::fail("a record does not survive encoding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  static const bool environment_set = [] {
    ::setenv("XDG_CONFIG_HOME", (scratch.path() + "/config").c_str(), 1);
    return true;
  }();
  (void)environment_set;
  const auto parts = fuzz::split_parts(data, size, 2);
  const auto visit = scratch.enter();
  std::filesystem::create_directories(std::filesystem::path(scratch.path()) / "config" / "velmora");
  scratch.write("config/velmora/os2.ini", parts[0]);

  unsigned char record[kInitParmsSize] = {};
  USHORT stored = sizeof record;
  if (WinQueryProfileData(kHab, kApp, kKey, record, &stored)) check_record(record);

  unsigned char raw[kInitParmsSize] = {};
  if (parts.size() > 1) std::memcpy(raw, parts[1].data(), std::min(parts[1].size(), sizeof raw));
  check_record(raw);

  if (!WinWriteProfileData(kHab, kApp, kKey, raw, sizeof raw)) fuzz::fail("a profile write failed");
  unsigned char back[kInitParmsSize] = {};
  USHORT back_size = sizeof back;
  if (!WinQueryProfileData(kHab, kApp, kKey, back, &back_size) || back_size != sizeof back ||
      std::memcmp(back, raw, sizeof raw) != 0) {
    fuzz::fail("the profile does not hold what was written");
  }
  const std::string aside = scratch.read("config/velmora/os2.ini.bad");
  if (!aside.empty() && aside != parts[0]) fuzz::fail("the damaged profile set aside is not whole");
  return 0;
}
