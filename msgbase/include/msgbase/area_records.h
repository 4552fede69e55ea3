// The Opus area files that turn an area number into a message directory:
// SYSTEM.BBS / SYSTEMn.BBS (Opus 1.0x) and SYSTEMxx.DAT (Opus 1.1). The
// programs only read them; encoding exists for building test areas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msgbase {

enum class AreaGeneration { kOpus10, kOpus11 };

// Opus 1.0x: the first 206 bytes of SYSTEMn.BBS.
constexpr std::size_t kSystemBbsRecordSize = 206;
constexpr std::size_t kSystemBbsPathOffset = 4;
constexpr std::size_t kSystemBbsPathSize = 202;
static_assert(kSystemBbsPathOffset + kSystemBbsPathSize <= kSystemBbsRecordSize);

// Opus 1.1: the first 512 bytes of SYSTEMxx.DAT.
constexpr std::size_t kSystemDatRecordSize = 512;
constexpr std::size_t kSystemDatPathOffset = 386;
constexpr std::size_t kSystemDatPathSize = 126;
static_assert(kSystemDatPathOffset + kSystemDatPathSize <= kSystemDatRecordSize);

struct SystemBbsRecord {
  std::string msg_path;
};
struct SystemDatRecord {
  std::string msg_path;
};

using SystemBbsBytes = std::array<std::uint8_t, kSystemBbsRecordSize>;
using SystemDatBytes = std::array<std::uint8_t, kSystemDatRecordSize>;

SystemBbsRecord decode_system_bbs(const SystemBbsBytes& bytes);
SystemBbsBytes encode_system_bbs(const SystemBbsRecord& record);
SystemDatRecord decode_system_dat(const SystemDatBytes& bytes);
SystemDatBytes encode_system_dat(const SystemDatRecord& record);

// "SYSTEM.BBS" for area 0, SYSTEMn.BBS otherwise.
std::string system_bbs_name(int area);
// "SYSTEM%02X.DAT": SYSTEM00.DAT, SYSTEM0A.DAT, ...
std::string system_dat_name(int area);
std::string area_file_name(AreaGeneration generation, int area);
std::size_t area_record_size(AreaGeneration generation);

enum class AreaRecordStatus { kOk, kCannotOpen, kReadFailed };

struct AreaRecordRead {
  AreaRecordStatus status = AreaRecordStatus::kCannotOpen;
  std::size_t bytes_read = 0;  // a record can be short; the missing bytes count as zero
  std::string msg_path;
};

// Opens the area file read-only and reads its record of the generation's size.
AreaRecordRead read_area_record(std::string_view path, AreaGeneration generation);

}  // namespace msgbase
