/*
 * Edits 16-bit lastread pointers inside larger files, through callbacks the caller supplies. The
 * update_ functions work on an open file, block by block or record by record, and the map_
 * functions make the same edits on bytes held in memory. For a change to a whole file,
 * read_for_change loads the bytes, word_changes and apply_word_changes carry single words from one
 * copy to another, and replace_file swaps in the result. In-place updates are not undone when a
 * later write fails, while replace_file leaves the old file whole until its rename.
 */
#include "msgbase/lastread_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"
#include "common/record_fields.h"

namespace msgbase {

namespace fields = dos::fields;

// An odd last byte belongs to no pointer: 7 bytes give a count of 3.
PointerBlock decode_pointer_block(std::span<const std::uint8_t> bytes) {
  PointerBlock block;
  block.count = std::min(bytes.size(), kPointerBlockSize) / 2;
  for (std::size_t i = 0; i < block.count; ++i) block.pointers[i] = fields::get_i16(bytes, 2 * i);
  return block;
}

// Bytes past the first `count` pointers stay as they were. The span must hold 2 * count bytes, so
// an update must not raise the count.
void encode_pointer_block(const PointerBlock& block, std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < block.count; ++i) fields::put_i16(bytes, 2 * i, block.pointers[i]);
}

UserBbsRecord decode_user_bbs(const UserBbsBytes& bytes) {
  UserBbsRecord record;
  std::copy_n(bytes.begin(), record.head.size(), record.head.begin());
  for (std::size_t j = 0; j < kUserBbsPairCount; ++j) {
    // A pair takes four bytes, area first: pair 3 has its area 12 bytes and its lastread 14 bytes
    // past the start of the pairs.
    record.pairs[j].area = fields::get_i16(bytes, kUserBbsPairsOffset + 4 * j);
    record.pairs[j].lastread = fields::get_i16(bytes, kUserBbsPairsOffset + 4 * j + 2);
  }
  std::copy_n(bytes.begin() + kUserBbsTailOffset, record.tail.size(), record.tail.begin());
  return record;
}

// Head and tail travel as raw bytes, so a decode, change and encode keeps what they hold without
// knowing their meaning.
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

// Starts from zeros, so a byte outside head and pointers would come out as zero; map_user_dat
// patches the raw record instead.
UserDatBytes encode_user_dat(const UserDatRecord& record) {
  UserDatBytes bytes{};
  std::copy(record.head.begin(), record.head.end(), bytes.begin());
  for (std::size_t a = 0; a < kUserDatAreaCount; ++a)
    fields::put_i16(bytes, kUserDatPointersOffset + 2 * a, record.lastread[a]);
  return bytes;
}

namespace {

// Opens a pointer file; one opened for writing must be a regular file and is
// never reached through a symbolic link.
int open_pointer_file(std::string_view path, int flags) {
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  const int fd = dos::open(path, flags | O_NONBLOCK | O_CLOEXEC | (writing ? O_NOFOLLOW : 0));
  if (fd < 0 || !writing) return fd;
  // Asks about the open descriptor, not the path, so the answer holds for the very file that will
  // be written, even if the name changes hands meanwhile.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // Set after the close, which could overwrite it; read_for_change passes this value on.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// An open pointer file, closed with the object. Non-blocking, so a named
// pipe in place of the file is not waited on (its reads then fail).
class OpenFile {
 public:
  OpenFile(std::string_view path, int flags) : fd_(open_pointer_file(path, flags)) {}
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

  // A short write counts as failed, though the bytes that did go out stay in the file.
  bool write(std::span<const std::uint8_t> bytes, off_t offset) const {
    return dos::write_at(fd_, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int fd_;
};

// Reads a block at the offset, lets `update` change it, writes it back when
// it changed. Gives the bytes read (0 at the end), or nothing after a failed
// write.
// The bytes at the offset (fewer at the end), as a span.
std::span<std::uint8_t> bytes_at(FileBytes& bytes, std::size_t offset, std::size_t size) {
  // The offset must not pass the end, or the unsigned difference wraps. With 250 bytes, asking for
  // 200 at offset 200 gives 50.
  return std::span(bytes).subspan(offset, std::min(size, bytes.size() - offset));
}

// The answer of `update` decides: on false the bytes stay as they are, even if it altered the
// decoded block.
bool map_block_in_memory(std::span<std::uint8_t> bytes, const BlockUpdate& update) {
  PointerBlock block = decode_pointer_block(bytes);
  if (!update(block)) return false;
  encode_pointer_block(block, bytes);
  return true;
}

std::optional<std::size_t> update_block_at(const OpenFile& file, off_t offset, const BlockUpdate& update) {
  std::array<std::uint8_t, kPointerBlockSize> bytes{};
  const std::size_t got = file.read(bytes, offset);
  if (got == 0) return 0;
  // An unchanged block still gives its size, because the caller moves on by it and takes 0 as the
  // end.
  if (!map_block_in_memory(std::span(bytes).first(got), update)) return got;
  // Only the bytes that were read go back, so a short last block does not lengthen the file.
  if (!file.write(std::span(bytes).first(got), offset)) return std::nullopt;
  return got;
}

}  // namespace

// Touches the block at offset 0 alone. No bytes there means kEmpty, whereas in
// update_pointer_blocks it is the normal end of the loop.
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
    // Blocks before this one are already written in their new form and stay so.
    if (!got) return PointerFileStatus::kWriteFailed;
    if (*got == 0) return PointerFileStatus::kDone;
    offset += static_cast<off_t>(*got);
  }
}

PointerFileStatus update_user_bbs(std::string_view path, const std::function<void(UserBbsRecord&)>& update) {
  const OpenFile file(path, O_RDWR);
  if (!file.is_open()) return PointerFileStatus::kCannotOpen;
  FileBytes block(kUserBbsRecordSize * kUserBbsRecordsPerBlock);
  for (off_t offset = 0;;) {
    // The turn before may have shrunk the buffer to a short read; without this, later reads would
    // be held to that length.
    block.resize(kUserBbsRecordSize * kUserBbsRecordsPerBlock);
    const std::size_t got = file.read(block, offset);
    if (got == 0) return PointerFileStatus::kDone;
    block.resize(got);
    map_user_bbs(block, update);
    // Written on every turn, since `update` gives no sign of whether it changed a record.
    if (!file.write(block, offset)) return PointerFileStatus::kWriteFailed;
    offset += static_cast<off_t>(got);
  }
}

PointerFileStatus update_user_dat(std::string_view path, int area,
                                  const std::function<std::int16_t(std::int16_t)>& map) {
  // This first open tells a file that cannot be opened at all from one that only refuses writing.
  // The temporary closes it again before the next open.
  if (!OpenFile(path, O_RDONLY).is_open()) return PointerFileStatus::kCannotOpen;
  const OpenFile file(path, O_RDWR);
  if (!file.is_open()) return PointerFileStatus::kCannotWrite;
  for (off_t offset = 0;;) {
    FileBytes record(kUserDatRecordSize);
    const std::size_t got = file.read(record, offset);
    if (got == 0) return PointerFileStatus::kDone;
    record.resize(got);
    // A record is written back when its pointer is mapped, changed or not.
    const bool mapped = user_dat_holds_area(area, got) && fields::get_i16(record, user_dat_pointer_offset(area)) > 0;
    // `mapped` had to be worked out before this call: the new pointer may be 0 or less and would
    // then no longer show that the record was touched.
    map_user_dat(record, area, map);
    if (mapped && !file.write(record, offset)) return PointerFileStatus::kWriteFailed;
    offset += static_cast<off_t>(got);
  }
}

// True means there were bytes to work on, not that one of them changed.
bool map_sysop_pointers(FileBytes& bytes, const BlockUpdate& update) {
  if (bytes.empty()) return false;
  map_block_in_memory(bytes_at(bytes, 0, kPointerBlockSize), update);
  return true;
}

void map_pointer_blocks(FileBytes& bytes, const BlockUpdate& update) {
  for (std::size_t offset = 0; offset < bytes.size(); offset += kPointerBlockSize)
    map_block_in_memory(bytes_at(bytes, offset, kPointerBlockSize), update);
}

void map_user_bbs(FileBytes& bytes, const std::function<void(UserBbsRecord&)>& update) {
  // Only whole records are mapped. If a record were 100 bytes, 250 bytes would have records at 0
  // and 100 mapped and the last 50 left alone.
  for (std::size_t at = 0; at + kUserBbsRecordSize <= bytes.size(); at += kUserBbsRecordSize) {
    UserBbsBytes record_bytes{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kUserBbsRecordSize, record_bytes.begin());
    UserBbsRecord record = decode_user_bbs(record_bytes);
    update(record);
    record_bytes = encode_user_bbs(record);
    std::copy(record_bytes.begin(), record_bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

void map_user_dat(FileBytes& bytes, int area, const std::function<std::int16_t(std::int16_t)>& map) {
  // Unlike in map_user_bbs, a short last record is still mapped when it reaches far enough to hold
  // the area's pointer.
  for (std::size_t at = 0; at < bytes.size(); at += kUserDatRecordSize) {
    const std::size_t got = std::min(kUserDatRecordSize, bytes.size() - at);
    if (!user_dat_holds_area(area, got)) continue;
    const std::size_t offset = at + user_dat_pointer_offset(area);
    const std::int16_t pointer = fields::get_i16(bytes, offset);
    // `map` is never called with a pointer of 0 or less; such a pointer stays as it is.
    if (pointer > 0) fields::put_i16(bytes, offset, map(pointer));
  }
}

// Compares words at even offsets over the shorter length, so an odd last byte or a longer tail is
// not reported. Words 7, 5 against 7, 4 give the one change {2, 5, 4}.
std::vector<WordChange> word_changes(const FileBytes& before, const FileBytes& after) {
  std::vector<WordChange> changes;
  const std::size_t size = std::min(before.size(), after.size());
  for (std::size_t at = 0; at + 2 <= size; at += 2) {
    const std::int16_t from = fields::get_i16(before, at);
    const std::int16_t to = fields::get_i16(after, at);
    if (from != to) changes.push_back({static_cast<std::uint32_t>(at), from, to});
  }
  return changes;
}

void apply_word_changes(FileBytes& bytes, const std::vector<WordChange>& changes) {
  for (const WordChange& change : changes) {
    if (static_cast<std::size_t>(change.offset) + 2 > bytes.size()) continue;
    // A word that holds something other than `from` keeps its value: the change {2, 5, 4} turns a
    // 5 into 4 but leaves a 6 alone.
    if (fields::get_i16(bytes, change.offset) == change.from) fields::put_i16(bytes, change.offset, change.to);
  }
}

ChangeRead read_for_change(std::string_view path) {
  ChangeRead result;
  // Opened for writing though only read here, so a file that cannot be written is refused before
  // work is spent on it.
  const int fd = open_pointer_file(path, O_RDWR);
  if (fd < 0) {
    // Saved at once, as the calls below can overwrite errno.
    result.error = errno;
    // A dangling link is there too: it is refused, not taken as missing.
    const auto native = dos::resolve(path);
    struct stat info {};
    const bool there = native && ::lstat(native->c_str(), &info) == 0;
    result.status = there ? ChangeReadStatus::kCannotOpen : ChangeReadStatus::kMissing;
    return result;
  }
  const auto too_large = [&result, fd] {
    ::close(fd);
    result.bytes = FileBytes();
    result.error = EFBIG;
    result.status = ChangeReadStatus::kTooLarge;
    return result;
  };
  struct stat info {};
  // The size serves only for an early refusal and the reserve; if fstat fails, the loop still
  // keeps the limit.
  if (::fstat(fd, &info) == 0) {
    if (static_cast<std::uint64_t>(info.st_size) > kMaxPointerFileSize) return too_large();
    result.bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::uint8_t buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t got = dos::read_at(fd, buffer, sizeof buffer, offset);
    if (got < 0) {
      result.error = errno;
      // Part of the file may already be in `bytes`, so only kRead vouches for the content.
      result.status = ChangeReadStatus::kCannotOpen;
      ::close(fd);
      return result;
    }
    if (got == 0) break;
    // The file may grow while it is read.
    if (result.bytes.size() + static_cast<std::size_t>(got) > kMaxPointerFileSize) return too_large();
    result.bytes.insert(result.bytes.end(), buffer, buffer + got);
    offset += got;
  }
  ::close(fd);
  result.status = ChangeReadStatus::kRead;
  return result;
}

namespace {

// "/x/a" gives "/x", "/a" gives "/" and "a" gives ".".
std::string parent_of(const std::string& native) {
  const std::size_t cut = native.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string("/") : native.substr(0, cut);
}

}  // namespace

// Writes a temporary file beside the target and renames it over, so a reader finds either the old
// content or the new, never a mixture.
bool replace_file(std::string_view path, std::string_view temp_path, const FileBytes& bytes) {
  const auto target = dos::resolve(path);
  if (!target) {
    errno = ENOENT;
    return false;
  }
  struct stat old_info {};
  const mode_t mode = ::lstat(target->c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : 0644;
  // Only the name part of temp_path counts; the directory is the target's, because a rename cannot
  // cross file systems. With no separator, npos + 1 wraps to 0 and the whole name is kept.
  const std::string temp = parent_of(*target) + "/" + std::string(temp_path.substr(temp_path.find_last_of("\\/") + 1));
  // The temporary name is this program's own: what has it (a file of a
  // stopped run, or a link put there) goes, and is never written through.
  struct stat temp_info {};
  if (::lstat(temp.c_str(), &temp_info) == 0 && !S_ISDIR(temp_info.st_mode)) ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written =
      bytes.empty() || dos::write_at(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  // Set on the open file because the umask does not apply here, as it would to a mode given to
  // open.
  if (written && ::fchmod(fd, mode) != 0) written = false;
  if (written && ::geteuid() == 0) (void)::fchown(fd, old_info.st_uid, old_info.st_gid);
  // The content must be synced before the rename, or a crash could leave the target's name on
  // incomplete data.
  if (written && dos::fault::fsync(fd) != 0) written = false;
  int saved = errno;
  // A close can report a late write error; its errno counts only if nothing failed earlier.
  if (::close(fd) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    errno = saved;
    return false;
  }
  if (const int error = dos::fault::begin_change(); error != 0) {
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  const bool renamed = ::rename(temp.c_str(), target->c_str()) == 0;
  // Kept before end_change, which runs whether or not the rename worked, and before unlink, as
  // both may alter errno.
  saved = errno;
  dos::fault::end_change();
  if (!renamed) {
    ::unlink(temp.c_str());
    errno = saved;
    return false;
  }
  // The file is replaced; a directory that cannot be synced may lose that
  // on a crash, which the caller must hear of.
  return dos::sync_directory(parent_of(*target));
}

}  // namespace msgbase
