/*
 * Names, reads and decodes the area files of both Opus generations. read_area_record picks the
 * record size by generation, fills a zeroed buffer from the start of the file and hands it to the
 * matching decoder, which takes out the message path. The encoders do the reverse in memory and
 * write no file.
 */
#include "msgbase/area_records.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "common/dos_file.h"
#include "common/record_fields.h"

namespace msgbase {

SystemBbsRecord decode_system_bbs(const SystemBbsBytes& bytes) {
  return {dos::fields::get_text(bytes, kSystemBbsPathOffset, kSystemBbsPathSize)};
}

SystemBbsBytes encode_system_bbs(const SystemBbsRecord& record) {
  // Everything outside the path field stays zero, so encoding a decoded record does not bring back
  // its other bytes.
  SystemBbsBytes bytes{};
  dos::fields::put_text(bytes, kSystemBbsPathOffset, kSystemBbsPathSize, record.msg_path);
  return bytes;
}

SystemDatRecord decode_system_dat(const SystemDatBytes& bytes) {
  return {dos::fields::get_text(bytes, kSystemDatPathOffset, kSystemDatPathSize)};
}

SystemDatBytes encode_system_dat(const SystemDatRecord& record) {
  SystemDatBytes bytes{};
  dos::fields::put_text(bytes, kSystemDatPathOffset, kSystemDatPathSize, record.msg_path);
  return bytes;
}

std::string system_bbs_name(int area) {
  return area == 0 ? std::string("SYSTEM.BBS") : "SYSTEM" + std::to_string(area) + ".BBS";
}

std::string system_dat_name(int area) {
  char name[32];
  // Two hex digits are a minimum, not a limit: area 10 gives SYSTEM0A.DAT, area 256 SYSTEM100.DAT.
  std::snprintf(name, sizeof name, "SYSTEM%02X.DAT", static_cast<unsigned>(area));
  return name;
}

std::string area_file_name(AreaGeneration generation, int area) {
  return generation == AreaGeneration::kOpus10 ? system_bbs_name(area) : system_dat_name(area);
}

std::size_t area_record_size(AreaGeneration generation) {
  return generation == AreaGeneration::kOpus10 ? kSystemBbsRecordSize : kSystemDatRecordSize;
}

AreaRecordRead read_area_record(std::string_view path, AreaGeneration generation) {
  AreaRecordRead result;
  // Non-blocking so that a named pipe in place of an area file is not waited
  // on; for a file it changes nothing.
  const int fd = dos::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return result;
  const std::size_t size = area_record_size(generation);
  // The zeros stand in for whatever a short file lacks: a SYSTEMxx.DAT of 386 bytes or fewer
  // decodes to an empty path, which directory_from_area_file refuses.
  std::vector<std::uint8_t> buffer(size, 0);
  std::size_t done = 0;
  bool failed = false;
  // One read may return less than was asked for, so reading goes on until the record is full, the
  // file ends or an error other than an interrupted call occurs.
  while (done < size) {
    const ssize_t got = ::read(fd, buffer.data() + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  result.bytes_read = done;
  // An error after some bytes have arrived is treated like a short file, with status kOk; callers
  // can tell from bytes_read.
  if (failed && done == 0) {
    result.status = AreaRecordStatus::kReadFailed;
    return result;
  }
  result.status = AreaRecordStatus::kOk;
  if (generation == AreaGeneration::kOpus10) {
    SystemBbsBytes bytes{};
    std::copy(buffer.begin(), buffer.end(), bytes.begin());
    result.msg_path = decode_system_bbs(bytes).msg_path;
  } else {
    SystemDatBytes bytes{};
    std::copy(buffer.begin(), buffer.end(), bytes.begin());
    result.msg_path = decode_system_dat(bytes).msg_path;
  }
  return result;
}

}  // namespace msgbase
