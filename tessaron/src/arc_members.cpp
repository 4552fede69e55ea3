/*
 * Walks an ARC archive from member to member, checking each header against the file's length, and
 * puts the records found in date, time and name order. Each record keeps its member's position in
 * the file; sort_members moves only the records, and the archive's bytes are left to whoever
 * copies the members in the new order. A scan is all or nothing: the first bad header empties the
 * list.
 */
#include "tessaron/arc_members.h"

#include <array>
#include <new>

#include "tessaron/arc_format.h"

namespace tessaron::arc {

namespace {

enum class HeaderRead { kValid, kEnd, kInvalid };

// Reads the header at the current position; on kValid the position is at the
// member's data.
HeaderRead read_header(std::FILE* archive, std::int64_t file_length, Header& header) {
  if (std::fgetc(archive) != kMarker) return HeaderRead::kInvalid;
  std::array<std::uint8_t, kHeaderSize> bytes{};
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), archive);
  // The end marker has a type byte but no header and may be the last two bytes of the file, so
  // this test comes before the length check.
  if (got >= 1 && bytes[0] == kEndType) return HeaderRead::kEnd;
  if (got < 1) return HeaderRead::kInvalid;
  // A type 1 header is 4 bytes shorter, so the read went into the data.
  const std::size_t size = header_size(bytes[0]);
  if (got < size) return HeaderRead::kInvalid;
  if (got > size && std::fseek(archive, -static_cast<long>(got - size), SEEK_CUR) != 0) return HeaderRead::kInvalid;
  header = decode_header(std::span<const std::uint8_t>(bytes.data(), size));
  if (header.compressed_size < 0) return HeaderRead::kInvalid;
  // Below the extended types, a member may not be larger than its original. Type 1 passes because
  // both sizes are the same there.
  if (header.type < kFirstExtendedType && header.original_size < header.compressed_size) return HeaderRead::kInvalid;
  const long data_at = std::ftell(archive);
  // The sum is made in 64 bits. A file_length of -1 refuses every header.
  if (data_at < 0 || data_at + static_cast<std::int64_t>(header.compressed_size) > file_length)
    return HeaderRead::kInvalid;
  return HeaderRead::kValid;
}

// Only the records are dropped; highest_level and extended keep what was seen before the failure.
ScanResult failed(ScanResult result, std::FILE* out, const char* message) {
  std::fputs(message, out);
  result.valid = false;
  result.members.clear();
  return result;
}

constexpr int kNone = -1;

// A tournament over the table positions still to be placed: each inner node
// holds the position of the first smallest record below it.
class SmallestFirst {
 public:
  explicit SmallestFirst(const std::vector<MemberRecord>& members) : members_(members) {
    while (leaves_ < members.size()) leaves_ *= 2;
    // The leaves start at tree_[leaves_], and node n has the children 2n and 2n+1. Three members
    // give the leaves 4 to 7, with leaf 7 left at kNone and the winner in tree_[1].
    tree_.assign(2 * leaves_, kNone);
    for (std::size_t i = 0; i < members.size(); ++i) tree_[leaves_ + i] = static_cast<int>(i);
    for (std::size_t node = leaves_ - 1; node >= 1; --node) tree_[node] = better(tree_[2 * node], tree_[2 * node + 1]);
  }

  int smallest() const { return tree_[1]; }

  // The record at a position changed (or, removed, the position left).
  void refresh(std::size_t position, bool removed) {
    // Only the path from this leaf up to the root is played again; the other nodes do not depend
    // on it.
    std::size_t node = leaves_ + position;
    tree_[node] = removed ? kNone : static_cast<int>(position);
    for (node /= 2; node >= 1; node /= 2) tree_[node] = better(tree_[2 * node], tree_[2 * node + 1]);
  }

 private:
  int better(int a, int b) const {
    if (a == kNone) return b;
    if (b == kNone) return a;
    const auto& ra = members_[static_cast<std::size_t>(a)];
    const auto& rb = members_[static_cast<std::size_t>(b)];
    if (goes_before(rb, ra)) return b;
    if (goes_before(ra, rb)) return a;
    // Between equal records the lower position wins, so members already in order cause no
    // exchange.
    return a < b ? a : b;
  }

  const std::vector<MemberRecord>& members_;
  std::size_t leaves_ = 1;
  std::vector<int> tree_;
};

}  // namespace

ScanResult scan_members(std::FILE* archive, std::int64_t file_length, std::FILE* out) {
  ScanResult result;
  std::int64_t position = std::ftell(archive);
  Header header;
  // The first header must be a member's, so an archive holding only the end marker is invalid.
  if (read_header(archive, file_length, header) != HeaderRead::kValid)
    return failed(std::move(result), out, "Invalid header seen.\n");
  try {
    result.members.reserve(32);
    for (;;) {
      if (header.type >= kFirstExtendedType) {
        result.extended = true;
      } else if (header.type > result.highest_level) {
        result.highest_level = header.type;
      }
      result.members.push_back({position, header.compressed_size, header.date, header.time, header.name, header.type});
      // The length covers marker, header and data, so this is where the next marker must stand.
      position += member_length(header.type, header.compressed_size);
      if (std::fseek(archive, static_cast<long>(position), SEEK_SET) != 0)
        return failed(std::move(result), out, "Seek error.\n");
      const HeaderRead next = read_header(archive, file_length, header);
      if (next == HeaderRead::kEnd) break;
      if (next == HeaderRead::kInvalid) return failed(std::move(result), out, "Invalid header seen.\n");
    }
  } catch (const std::bad_alloc&) {
    result.out_of_memory = true;
    return failed(std::move(result), out, "Out of memory.\n");
  }
  result.valid = true;
  return result;
}

bool goes_before(const MemberRecord& a, const MemberRecord& b) {
  if (a.date != b.date) return a.date < b.date;
  if (a.time != b.time) return a.time < b.time;
  return a.name < b.name;  // char_traits<char> compares bytes as unsigned
}

// Selection sort, with the tournament finding each smallest record. True means at least one
// exchange was made; on false the caller can leave the archive as it is.
bool sort_members(std::vector<MemberRecord>& members) {
  if (members.size() < 2) return false;
  SmallestFirst tournament(members);
  bool exchanged = false;
  for (std::size_t i = 0; i + 1 < members.size(); ++i) {
    const auto smallest = static_cast<std::size_t>(tournament.smallest());
    if (smallest != i) {
      std::swap(members[i], members[smallest]);
      // This position now holds the record that was at i, so its leaf must be played again.
      // Records 3, 1, 2 become 1, 3, 2 and then 1, 2, 3.
      tournament.refresh(smallest, false);
      exchanged = true;
    }
    tournament.refresh(i, true);
  }
  return exchanged;
}

}  // namespace tessaron::arc
