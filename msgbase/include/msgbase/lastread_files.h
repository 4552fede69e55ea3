// The files that hold last-read pointers (message numbers, 16-bit signed,
// 0 = nothing read yet), and their updating in place:
//   - the sysop's LASTREA? files of an area: up to 16 pointers in the first
//     32 bytes, anything after them never touched;
//   - Velmora 1.00 LASTREAD.BBS of an area: pointers all through, in blocks
//     of 32 bytes;
//   - the Opus 1.0x user file USER.BBS: 180-byte records with ten pairs of
//     area number and pointer;
//   - the Opus 1.1 user file USER.DAT: 1024-byte records with the pointer of
//     area a at offset 256 + 2a.
// Every change is written back over the bytes it was read from, in place;
// no file is ever created, truncated or extended.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace msgbase {

// A block of pointers: bytes / 2 of them; an odd last byte is no pointer and
// stays as it was.
constexpr std::size_t kPointerBlockSize = 32;
constexpr std::size_t kPointersPerBlock = kPointerBlockSize / 2;

struct PointerBlock {
  std::array<std::int16_t, kPointersPerBlock> pointers{};
  std::size_t count = 0;
};

// At most kPointerBlockSize bytes.
PointerBlock decode_pointer_block(std::span<const std::uint8_t> bytes);
// Writes the block's pointers over the first 2 * count bytes.
void encode_pointer_block(const PointerBlock& block, std::span<std::uint8_t> bytes);

// USER.BBS record (Opus 1.0x).
constexpr std::size_t kUserBbsRecordSize = 180;
constexpr std::size_t kUserBbsPairsOffset = 72;
constexpr std::size_t kUserBbsPairCount = 10;
constexpr std::size_t kUserBbsTailOffset = kUserBbsPairsOffset + 4 * kUserBbsPairCount;
static_assert(kUserBbsTailOffset == 112);
// USER.BBS is read and written in blocks of this many records.
constexpr std::size_t kUserBbsRecordsPerBlock = 32;

struct AreaPointer {
  std::int16_t area = 0;
  std::int16_t lastread = 0;
};

struct UserBbsRecord {
  std::array<std::uint8_t, kUserBbsPairsOffset> head{};
  std::array<AreaPointer, kUserBbsPairCount> pairs{};
  std::array<std::uint8_t, kUserBbsRecordSize - kUserBbsTailOffset> tail{};
};
static_assert(kUserBbsPairsOffset + 4 * kUserBbsPairCount + (kUserBbsRecordSize - kUserBbsTailOffset) ==
              kUserBbsRecordSize);

using UserBbsBytes = std::array<std::uint8_t, kUserBbsRecordSize>;
UserBbsRecord decode_user_bbs(const UserBbsBytes& bytes);
UserBbsBytes encode_user_bbs(const UserBbsRecord& record);

// USER.DAT record (Opus 1.1): the pointers of areas 0 to 383 fill the record
// from offset 256 on; a higher area number has no pointer in it.
constexpr std::size_t kUserDatRecordSize = 1024;
constexpr std::size_t kUserDatPointersOffset = 256;
constexpr std::size_t kUserDatAreaCount = (kUserDatRecordSize - kUserDatPointersOffset) / 2;
static_assert(kUserDatAreaCount == 384);

struct UserDatRecord {
  std::array<std::uint8_t, kUserDatPointersOffset> head{};
  std::array<std::int16_t, kUserDatAreaCount> lastread{};
};

using UserDatBytes = std::array<std::uint8_t, kUserDatRecordSize>;
UserDatRecord decode_user_dat(const UserDatBytes& bytes);
UserDatBytes encode_user_dat(const UserDatRecord& record);

// Offset of area a's pointer within a USER.DAT record, and whether a record of
// `size` bytes holds it whole.
constexpr std::size_t user_dat_pointer_offset(int area) {
  return kUserDatPointersOffset + 2 * static_cast<std::size_t>(area);
}
constexpr bool user_dat_holds_area(int area, std::size_t size) {
  return area >= 0 && static_cast<std::size_t>(area) < kUserDatAreaCount && user_dat_pointer_offset(area) + 2 <= size;
}

enum class PointerFileStatus {
  kDone,         // read through; every change written
  kCannotOpen,   // not opened for reading and writing (or, USER.DAT, for reading)
  kCannotWrite,  // USER.DAT opened for reading but not for writing
  kEmpty,        // LASTREA?: nothing could be read
  kWriteFailed,  // a write failed; nothing after it was read or written
};

// Changes a block's pointers as wanted; says whether any changed.
using BlockUpdate = std::function<bool(PointerBlock&)>;

// A LASTREA? file: reads up to the first 32 bytes, hands their pointers to
// `update`, and writes them back at offset 0 when any changed.
PointerFileStatus update_sysop_pointer_file(std::string_view path, const BlockUpdate& update);

// LASTREAD.BBS: every 32-byte block in turn (the last may be shorter) goes
// through `update`; a changed block is written back where it was read.
PointerFileStatus update_pointer_blocks(std::string_view path, const BlockUpdate& update);

// USER.BBS: blocks of 32 records; `update` sees every whole record, and every
// block is written back where it was read, a partial last record unchanged.
PointerFileStatus update_user_bbs(std::string_view path, const std::function<void(UserBbsRecord&)>& update);

// USER.DAT: for every record (the last may be partial) that holds area's
// pointer and whose pointer is above 0, `map` gives the new value and the
// record is written back where it was read.
PointerFileStatus update_user_dat(std::string_view path, int area,
                                  const std::function<std::int16_t(std::int16_t)>& map);

// The same four walks over a file's bytes held in memory, for a caller that
// works out every change before it makes any: the bytes are changed as the
// file would be, nothing else.
using FileBytes = std::vector<std::uint8_t>;
// LASTREA?: the first 32 bytes; false when there are none (the file is empty).
bool map_sysop_pointers(FileBytes& bytes, const BlockUpdate& update);
void map_pointer_blocks(FileBytes& bytes, const BlockUpdate& update);
void map_user_bbs(FileBytes& bytes, const std::function<void(UserBbsRecord&)>& update);
void map_user_dat(FileBytes& bytes, int area, const std::function<std::int16_t(std::int16_t)>& map);

// A pointer word that changes: its offset in the file, the value it had and
// the value it gets.
struct WordChange {
  std::uint32_t offset = 0;
  std::int16_t from = 0;
  std::int16_t to = 0;
  bool operator==(const WordChange&) const = default;
};

// The words (at even offsets) in which two versions of a file differ; an odd
// last byte is no word and never differs here.
std::vector<WordChange> word_changes(const FileBytes& before, const FileBytes& after);

// Gives every word that still holds its old value its new one; a word that
// holds anything else (the new value already, or what another program wrote
// since) is left as it is. Applying the changes twice is applying them once.
void apply_word_changes(FileBytes& bytes, const std::vector<WordChange>& changes);

// The largest pointer or user file taken: 65,536 USER.DAT records of 1 KiB,
// as many users as a 16-bit user number counts in the largest record of the
// four files (a USER.BBS of that many users is 11.25 MiB, their LASTREAD.BBS
// pointers 128 KiB, and a LASTREA? file needs 32 bytes). A bigger file is no
// pointer file of a real system but damage (often a sparse one), and is
// never read into memory.
constexpr std::uint64_t kMaxPointerFileSize = std::uint64_t{64} << 20;

enum class ChangeReadStatus {
  kRead,        // opened for reading and writing, read whole
  kMissing,     // there is no such file
  kCannotOpen,  // there is one, but it cannot be opened for writing (or is no regular file)
  kTooLarge,    // there is one, larger than kMaxPointerFileSize (nothing of it read)
};

struct ChangeRead {
  ChangeReadStatus status = ChangeReadStatus::kMissing;
  FileBytes bytes;
  int error = 0;  // errno of kCannotOpen
};

// Opens a pointer file for reading and writing, as a change of it needs (a
// symbolic link is not followed, only a regular file is taken), reads it
// whole unless it is larger than kMaxPointerFileSize, and closes it again.
ChangeRead read_for_change(std::string_view path);

// Replaces a file whole: the bytes are written under `temp_path` (a name in
// the same directory), synced, renamed over `path` and the directory synced,
// so the file is either as it was or wholly new. The new file keeps the old
// one's permissions. Whatever already has the temporary name (a link
// included) is removed first, never written through. Writes and the rename
// are file changes for the fault seam. False (errno set) when a step failed: the old
// file is then as it was, unless only the directory's sync after the rename
// failed (the new file is in place, but a crash may yet lose it).
bool replace_file(std::string_view path, std::string_view temp_path, const FileBytes& bytes);

}  // namespace msgbase
