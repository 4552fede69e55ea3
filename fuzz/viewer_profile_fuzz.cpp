// The viewer's saved parameters: the input is a user profile file (os2.ini),
// then a raw INITPARMS record. The profile's checksum is fixed up first (for
// seven inputs in eight), so that what stands behind it is read: entries of
// any shape, lengths that run past the end, names and data of any size. The
// profile is read as the viewer reads its slot's record, the record decoded;
// a record encodes to bytes that decode to the same record, its texts always
// end within their fields, and writing the record back gives a profile that
// holds it (a damaged file set aside whole).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "pm/pmshl.h"
#include "scryvel/initparms.h"

namespace {

constexpr HAB kHab = 1;
constexpr const char* kApp = "Scryvel";
constexpr const char* kKey = "InitParms#1";

// The profile file's checksum: FNV-1a of every byte before its last four,
// stored little-endian in those four.
constexpr std::size_t kChecksumSize = 4;
constexpr std::size_t kSmallestProfile = 24 + kChecksumSize;

void fix_checksum(std::string& file) {
  if (file.size() < kSmallestProfile) return;
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i + kChecksumSize < file.size(); ++i) {
    hash ^= static_cast<unsigned char>(file[i]);
    hash *= 16777619u;
  }
  for (std::size_t i = 0; i < kChecksumSize; ++i) {
    file[file.size() - kChecksumSize + i] = static_cast<char>(hash >> (8 * i));
  }
}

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
    // The fix-up must give a profile the viewer wrote exactly its bytes.
    const auto visit = scratch.enter();
    std::filesystem::create_directories(std::filesystem::path(scratch.path()) / "config" / "velmora");
    const unsigned char record[kInitParmsSize] = {1, 2, 3};
    if (!WinWriteProfileData(kHab, kApp, kKey, record, sizeof record)) fuzz::fail("a profile write failed");
    const std::string written = scratch.read("config/velmora/os2.ini");
    std::string fixed = written;
    fix_checksum(fixed);
    if (fixed != written || written.size() < kSmallestProfile)
      fuzz::fail("the checksum fix-up does not fit the profile file");
    return true;
  }();
  (void)environment_set;
  const auto parts = fuzz::split_parts(data, size, 2);
  std::string profile(parts[0]);
  if (std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size)) % 8 != 0) {
    fix_checksum(profile);
  }
  const auto visit = scratch.enter();
  std::filesystem::create_directories(std::filesystem::path(scratch.path()) / "config" / "velmora");
  scratch.write("config/velmora/os2.ini", profile);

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
  if (!aside.empty() && aside != profile) fuzz::fail("the damaged profile set aside is not whole");
  return 0;
}
