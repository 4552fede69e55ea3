#include "msgbase/lastread_files.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "common/dos_file.h"
#include "common/record_fields.h"

namespace msgbase {

namespace fields = dos::fields;

PointerBlock decode_pointer_block(std::span<const std::uint8_t> bytes) {
  PointerBlock block;
  block.count = std::min(bytes.size(), kPointerBlockSize) / 2;
  for (std::size_t i = 0; i < block.count; ++i) block.pointers[i] = fields::get_i16(bytes, 2 * i);
  return block;
}

void encode_pointer_block(const PointerBlock& block, std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < block.count; ++i) fields::put_i16(bytes, 2 * i, block.pointers[i]);
}

UserBbsRecord decode_user_bbs(const UserBbsBytes& bytes) {
  UserBbsRecord record;
  std::copy_n(bytes.begin(), record.head.size(), record.head.begin());
  for (std::size_t j = 0; j < kUserBbsPairCount; ++j) {
    record.pairs[j].area = fields::get_i16(bytes, kUserBbsPairsOffset + 4 * j);
    record.pairs[j].lastread = fields::get_i16(bytes, kUserBbsPairsOffset + 4 * j + 2);
  }
  std::copy_n(bytes.begin() + kUserBbsTailOffset, record.tail.size(), record.tail.begin());
  return record;
}

UserBbsBytes encode_user_bbs(const UserBbsRecord& record) {
  UserBbsBytes bytes{};
  std::copy(record.head.begin(), record.head.end(), bytes.begin());
  for (std::size_t j = 0; j < kUserBbsPairCount; ++j) {
    fields::put_i16(bytes, kUserBbsPairsOffset + 4 * j, record.pairs[j].area);
    fields::put_i16(bytes, kUserBbsPairsOffset + 4 * j + 2, record.pairs[j].lastread);
  }
  std::copy(record.tail.begin(), record.tail.end(), bytes.begin() + kUserBbsTailOffset);
  return bytes;
}

UserDatRecord decode_user_dat(const UserDatBytes& bytes) {
  UserDatRecord record;
  std::copy_n(bytes.begin(), record.head.size(), record.head.begin());
  for (std::size_t a = 0; a < kUserDatAreaCount; ++a)
    record.lastread[a] = fields::get_i16(bytes, kUserDatPointersOffset + 2 * a);
  return record;
}

UserDatBytes encode_user_dat(const UserDatRecord& record) {
  UserDatBytes bytes{};
  std::copy(record.head.begin(), record.head.end(), bytes.begin());
  for (std::size_t a = 0; a < kUserDatAreaCount; ++a)
    fields::put_i16(bytes, kUserDatPointersOffset + 2 * a, record.lastread[a]);
  return bytes;
}

namespace {

// An open pointer file, closed with the object. Non-blocking, so a named
// pipe in place of the file is not waited on (its reads then fail).
class OpenFile {
 public:
  OpenFile(std::string_view path, int flags) : fd_(dos::open(path, flags | O_NONBLOCK | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // Bytes read at the offset; 0 at the end of the file or on a read error.
  std::size_t read(std::span<std::uint8_t> buffer, off_t offset) const {
    const ssize_t got = dos::read_at(fd_, buffer.data(), buffer.size(), offset);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  bool write(std::span<const std::uint8_t> bytes, off_t offset) const {
    return dos::write_at(fd_, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int fd_;
};

// Reads a block at the offset, lets `update` change it, writes it back when
// it changed. Gives the bytes read (0 at the end), or nothing after a failed
// write.
std::optional<std::size_t> update_block_at(const OpenFile& file, off_t offset, const BlockUpdate& update) {
  std::array<std::uint8_t, kPointerBlockSize> bytes{};
  const std::size_t got = file.read(bytes, offset);
  if (got == 0) return 0;
  PointerBlock block = decode_pointer_block(std::span(bytes).first(got));
  if (!update(block)) return got;
  encode_pointer_block(block, bytes);
  if (!file.write(std::span(bytes).first(got), offset)) return std::nullopt;
  return got;
}

}  // namespace

PointerFileStatus update_sysop_pointer_file(std::string_view path, const BlockUpdate& update) {
  const OpenFile file(path, O_RDWR);
  if (!file.is_open()) return PointerFileStatus::kCannotOpen;
  const auto got = update_block_at(file, 0, update);
  if (!got) return PointerFileStatus::kWriteFailed;
  return *got == 0 ? PointerFileStatus::kEmpty : PointerFileStatus::kDone;
}

PointerFileStatus update_pointer_blocks(std::string_view path, const BlockUpdate& update) {
  const OpenFile file(path, O_RDWR);
  if (!file.is_open()) return PointerFileStatus::kCannotOpen;
  for (off_t offset = 0;;) {
    const auto got = update_block_at(file, offset, update);
    if (!got) return PointerFileStatus::kWriteFailed;
    if (*got == 0) return PointerFileStatus::kDone;
    offset += static_cast<off_t>(*got);
  }
}

PointerFileStatus update_user_bbs(std::string_view path, const std::function<void(UserBbsRecord&)>& update) {
  const OpenFile file(path, O_RDWR);
  if (!file.is_open()) return PointerFileStatus::kCannotOpen;
  std::vector<std::uint8_t> block(kUserBbsRecordSize * kUserBbsRecordsPerBlock);
  for (off_t offset = 0;;) {
    const std::size_t got = file.read(block, offset);
    if (got == 0) return PointerFileStatus::kDone;
    for (std::size_t at = 0; at + kUserBbsRecordSize <= got; at += kUserBbsRecordSize) {
      UserBbsBytes bytes{};
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(at), kUserBbsRecordSize, bytes.begin());
      UserBbsRecord record = decode_user_bbs(bytes);
      update(record);
      bytes = encode_user_bbs(record);
      std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (!file.write(std::span(block).first(got), offset)) return PointerFileStatus::kWriteFailed;
    offset += static_cast<off_t>(got);
  }
}

PointerFileStatus update_user_dat(std::string_view path, int area,
                                  const std::function<std::int16_t(std::int16_t)>& map) {
  if (!OpenFile(path, O_RDONLY).is_open()) return PointerFileStatus::kCannotOpen;
  const OpenFile file(path, O_RDWR);
  if (!file.is_open()) return PointerFileStatus::kCannotWrite;
  for (off_t offset = 0;;) {
    UserDatBytes bytes{};
    const std::size_t got = file.read(bytes, offset);
    if (got == 0) return PointerFileStatus::kDone;
    if (user_dat_holds_area(area, got)) {
      UserDatRecord record = decode_user_dat(bytes);
      std::int16_t& pointer = record.lastread[static_cast<std::size_t>(area)];
      if (pointer > 0) {
        pointer = map(pointer);
        bytes = encode_user_dat(record);
        if (!file.write(std::span(bytes).first(got), offset)) return PointerFileStatus::kWriteFailed;
      }
    }
    offset += static_cast<off_t>(got);
  }
}

}  // namespace msgbase
