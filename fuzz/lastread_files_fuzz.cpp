// The last-read and user files, updated in place: the input is a LASTREA?
// file, LASTREAD.BBS, USER.BBS and USER.DAT. Each is updated with a pointer
// map (and the area from the input's first byte); no file changes its length,
// and only pointer bytes may change. The records also encode back to the
// bytes they were decoded from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "fuzz_support.h"
#include "msgbase/lastread_files.h"

namespace {

// Lowers a pointer by 3 and stops at 0: 10 becomes 7, while 3, 0 and negative values become 0.
// Subtracting only above 3 means the result can't leave the 16-bit range.
std::int16_t moved(std::int16_t v) { return static_cast<std::int16_t>(v > 3 ? v - 3 : 0); }

template <typename Bytes>
Bytes record_from(std::string_view text) {
  // Zeroed first, so a part shorter than the record still gives a full one; a longer part is cut
  // to the record's size.
  Bytes bytes{};
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
  return bytes;
}

// The bytes of `after` outside the 2-byte fields at the given offsets equal those of `before`.
bool only_pointers_changed(const std::string& before, const std::string& after, std::size_t record,
                           const std::function<bool(std::size_t)>& is_pointer_byte) {
  // The lengths must match before the loop, which indexes both strings up to the length of
  // `before`.
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The predicate gets the offset within the record, so one rule covers each record of the file.
    if (before[i] != after[i] && !is_pointer_byte(i % record)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 4);
  const auto visit = scratch.enter();
  const int area = size > 0 ? data[0] * 2 : 0;  // 0 to 510: some beyond USER.DAT's 384 areas

  // Each part is tried as both record types, whichever file it becomes below.
  for (const auto& part : parts) {
    const auto user_bbs = record_from<msgbase::UserBbsBytes>(part);
    if (msgbase::encode_user_bbs(msgbase::decode_user_bbs(user_bbs)) != user_bbs) fuzz::fail("USER.BBS record");
    const auto user_dat = record_from<msgbase::UserDatBytes>(part);
    if (msgbase::encode_user_dat(msgbase::decode_user_dat(user_dat)) != user_dat) fuzz::fail("USER.DAT record");
  }

  // Moves the first `count` pointers and returns true if at least one got a new value; a block of
  // zeros returns false.
  const auto map_block = [](msgbase::PointerBlock& block) {
    bool changed = false;
    for (std::size_t i = 0; i < block.count; ++i) {
      const std::int16_t now = moved(block.pointers[i]);
      changed = changed || now != block.pointers[i];
      block.pointers[i] = now;
    }
    return changed;
  };
  const char* names[] = {"LASTREA1", "LASTREAD.BBS", "USER.BBS", "USER.DAT"};
  // The part's index picks its file, so `names` needs an entry for each of the four parts asked
  // for above.
  for (std::size_t i = 0; i < parts.size(); ++i) scratch.write(names[i], parts[i]);

  // Accepts odd offsets too, since both bytes of a pointer may change; it is the limit that is
  // even.
  const auto even_byte_below = [](std::size_t limit) { return [limit](std::size_t at) { return at < limit; }; };
  const auto pointer_bytes = [](std::string_view file, std::size_t limit) {
    // Rounds down to whole 2-byte pointers: a LASTREAD.BBS of 7 bytes gives 6, so its last byte
    // must stay.
    return std::min(limit, file.size() & ~std::size_t{1});
  };
  msgbase::update_sysop_pointer_file("LASTREA1", map_block);
  // A record one byte longer than the file makes `i % record` the plain file offset, and keeps the
  // divisor above zero for an empty file.
  if (!only_pointers_changed(std::string(parts[0]), scratch.read("LASTREA1"), parts[0].size() + 1,
                             even_byte_below(pointer_bytes(parts[0], msgbase::kPointerBlockSize)))) {
    fuzz::fail("LASTREA? changed beyond its first 16 pointers");
  }
  if (parts.size() > 1) {
    msgbase::update_pointer_blocks("LASTREAD.BBS", map_block);
    if (!only_pointers_changed(std::string(parts[1]), scratch.read("LASTREAD.BBS"), parts[1].size() + 1,
                               even_byte_below(pointer_bytes(parts[1], parts[1].size())))) {
      fuzz::fail("LASTREAD.BBS changed beyond its pointers");
    }
  }
  if (parts.size() > 2) {
    msgbase::update_user_bbs("USER.BBS", [area](msgbase::UserBbsRecord& record) {
      // Pairs that repeat the area are all moved.
      for (auto& pair : record.pairs) {
        if (pair.area == area) pair.lastread = moved(pair.lastread);
      }
    });
    // Division drops a partial last record: two records and 5 bytes give the length of two.
    const std::size_t whole = parts[2].size() / msgbase::kUserBbsRecordSize * msgbase::kUserBbsRecordSize;
    const std::string before(parts[2]);
    const std::string after = scratch.read("USER.BBS");
    // The length test comes first because `compare` throws when `whole` is past the end of
    // `after`. The bytes from `whole` on must be unchanged.
    if (after.size() != before.size() || after.compare(whole, std::string::npos, before, whole) != 0 ||
        !only_pointers_changed(before.substr(0, whole), after.substr(0, whole), msgbase::kUserBbsRecordSize,
                               [](std::size_t at) {
                                 // A pair takes 4 bytes, and only its bytes 2 and 3 hold the
                                 // pointer; a change to bytes 0 and 1 fails.
                                 return at >= msgbase::kUserBbsPairsOffset + 2 && at < msgbase::kUserBbsTailOffset &&
                                        (at - msgbase::kUserBbsPairsOffset) % 4 >= 2;
                               })) {
      fuzz::fail("USER.BBS changed beyond the pointers of its whole records");
    }
  }
  if (parts.size() > 3) {
    msgbase::update_user_dat("USER.DAT", area, moved);
    const std::size_t at = msgbase::user_dat_pointer_offset(area);
    // Only the two bytes of this area's pointer may differ within a record, so a change to a
    // neighbouring area's pointer fails.
    if (!only_pointers_changed(std::string(parts[3]), scratch.read("USER.DAT"), msgbase::kUserDatRecordSize,
                               [at](std::size_t offset) { return offset == at || offset == at + 1; })) {
      fuzz::fail("USER.DAT changed beyond the area's pointer");
    }
  }
  return 0;
}
