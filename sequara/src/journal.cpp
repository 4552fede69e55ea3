/*
 * Turns a plan of steps into checksummed bytes and back, and puts those bytes on disk so that the
 * journal's final name appears only once its contents are complete. write_journal() encodes,
 * writes and syncs a temporary file, then renames it; read_journal() checks the file's type and
 * size before decode_journal() trusts a single field. The bytes carry no field names, so encoder
 * and decoder must keep the same field order for each step kind. A decoded plan still has to pass
 * name_outside_the_plan(), since a matching checksum says nothing about which files the steps
 * touch.
 */
#include "sequara/journal.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ascii.h"
#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"
#include "common/find.h"

namespace sequara {

namespace {

constexpr std::string_view kMagic = "SEQUARA JOURNAL 2\n";

// Numbers go out lowest byte first by shifting, so the layout does not depend on the machine's
// byte order: u32(0x01020304) appends 04 03 02 01.
class Writer {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // The length goes in front as 16 bits, so a text may hold at most 65535 bytes; "ab" becomes 02
  // 00 61 62.
  void text(const std::string& s) {
    u16(static_cast<std::uint16_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads fields in turn; once a read runs past the end, every later one fails.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == bytes_.size(); }

  // Compares with what is left rather than adding to pos_; pos_ never passes the end, so the
  // subtraction cannot wrap. A failed read gives 0, which is also a valid value, so callers must
  // ask ok() before they rely on the result. `size` may be at most 8.
  std::uint64_t number(int size) {
    if (!ok_ || bytes_.size() - pos_ < static_cast<std::size_t>(size)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(bytes_[pos_++]) << (8 * i);
    return v;
  }
  std::string text() {
    const auto size = static_cast<std::size_t>(number(2));
    // The length itself may have failed to read, and one that reaches past the end is refused
    // before any byte is copied.
    if (!ok_ || bytes_.size() - pos_ < size) {
      ok_ = false;
      return {};
    }
    std::string s(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
    pos_ += size;
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Entry i is byte i taken through eight steps of the reflected CRC-32 polynomial, which lets
// crc32() handle a whole byte per lookup. For i = 128, seven shifts leave 1 and the eighth step
// gives 0xEDB88320.
std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

// Must be asked before the cast to StepKind: the decoder's switch has no default, so an unknown
// kind would become a step with no fields read. The 0 of a failed read is refused here too.
bool valid_kind(std::uint64_t kind) { return kind >= 1 && kind <= 4; }

}  // namespace

// The table is built on the first call and kept. Starting from all ones makes leading zero bytes
// count; empty input gives 0.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  static const auto table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Signed 16-bit values are stored as their bit pattern, so -1 goes out as FF FF and the decoder's
// cast to int16_t brings it back.
std::vector<std::uint8_t> encode_journal(const Journal& journal) {
  Writer w;
  for (char c : kMagic) w.u8(static_cast<std::uint8_t>(c));
  w.u64(journal.area_inode);
  w.u64(journal.area_birth);
  w.u32(static_cast<std::uint32_t>(journal.steps.size()));
  for (const Step& step : journal.steps) {
    w.u8(static_cast<std::uint8_t>(step.kind));
    switch (step.kind) {
      case StepKind::kPointers:
        w.text(step.directory);
        w.text(step.name);
        w.u32(static_cast<std::uint32_t>(step.changes.size()));
        for (const auto& change : step.changes) {
          w.u32(change.offset);
          w.u16(static_cast<std::uint16_t>(change.from));
          w.u16(static_cast<std::uint16_t>(change.to));
        }
        break;
      case StepKind::kDelete:
        w.text(step.name);
        w.u64(step.inode);
        w.u64(step.birth);
        break;
      case StepKind::kRename:
        w.text(step.name);
        w.text(step.new_name);
        w.u64(step.inode);
        w.u64(step.birth);
        break;
      case StepKind::kHeader:
        w.text(step.name);
        w.u64(step.inode);
        w.u64(step.birth);
        w.u16(static_cast<std::uint16_t>(step.reply_to));
        w.u16(step.attribute);
        w.u16(static_cast<std::uint16_t>(step.next_reply));
        break;
    }
  }
  std::vector<std::uint8_t>& bytes = w.bytes();
  // Summed before the four checksum bytes are appended, so the sum covers the magic and all fields
  // but not itself.
  const std::uint32_t sum = crc32(bytes);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
  // `bytes` is a reference to the writer's buffer, so without the move the return would copy it.
  return std::move(bytes);
}

std::optional<Journal> decode_journal(std::span<const std::uint8_t> bytes) {
  // Must come first: the subtractions below would wrap on a shorter input, and the magic
  // comparison needs a body at least as long as kMagic.
  if (bytes.size() < kMagic.size() + 4) return std::nullopt;
  const auto body = bytes.first(bytes.size() - 4);
  Reader tail(bytes.subspan(bytes.size() - 4));
  if (crc32(body) != static_cast<std::uint32_t>(tail.number(4))) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), body.begin())) return std::nullopt;
  Reader r(body.subspan(kMagic.size()));
  Journal journal;
  journal.area_inode = r.number(8);
  journal.area_birth = r.number(8);
  const std::uint64_t count = r.number(4);
  // The count is not used to reserve memory, and the loop ends at the first short read, so a huge
  // count in a short file costs little.
  for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
    const std::uint64_t kind = r.number(1);
    if (!valid_kind(kind)) return std::nullopt;
    Step step;
    step.kind = static_cast<StepKind>(kind);
    switch (step.kind) {
      case StepKind::kPointers: {
        step.directory = r.text();
        step.name = r.text();
        const std::uint64_t changes = r.number(4);
        for (std::uint64_t c = 0; c < changes && r.ok(); ++c) {
          msgbase::WordChange change;
          change.offset = static_cast<std::uint32_t>(r.number(4));
          change.from = static_cast<std::int16_t>(r.number(2));
          change.to = static_cast<std::int16_t>(r.number(2));
          step.changes.push_back(change);
        }
        break;
      }
      case StepKind::kDelete:
        step.name = r.text();
        step.inode = r.number(8);
        step.birth = r.number(8);
        break;
      case StepKind::kRename:
        step.name = r.text();
        step.new_name = r.text();
        step.inode = r.number(8);
        step.birth = r.number(8);
        break;
      case StepKind::kHeader:
        step.name = r.text();
        step.inode = r.number(8);
        step.birth = r.number(8);
        step.reply_to = static_cast<std::int16_t>(r.number(2));
        step.attribute = static_cast<std::uint16_t>(r.number(2));
        step.next_reply = static_cast<std::int16_t>(r.number(2));
        break;
    }
    journal.steps.push_back(std::move(step));
  }
  // A short read leaves zeros in the last step, and bytes left over mean the counts do not fit the
  // contents; either way the whole journal is refused, never a part of it.
  if (!r.ok() || !r.at_end()) return std::nullopt;
  return journal;
}

namespace {

bool is_message_name(const std::string& name) {
  return msgbase::is_formed_message_name(name) && msgbase::message_number_of(name) <= msgbase::kMaxMessageNumber;
}

// Whether every word change of a pointer step lies where its file keeps
// pointers; an empty name means the file is none of the pointer files.
bool changes_keep_to_pointers(const Step& step) {
  const std::string& name = step.name;
  // A separator or drive colon could lead the name out of the directory the step gives.
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  const bool in_area = step.directory.empty();
  for (const msgbase::WordChange& change : step.changes) {
    const std::uint32_t at = change.offset;
    if (at % 2 != 0) return false;
    if (in_area && dos::iequals(name, "LASTREAD.BBS")) continue;
    // In these files only the first pointer block may change, and the two-byte word must end
    // inside it.
    if (in_area && name.find('.') == std::string::npos && dos::wildcard_match("LASTREA?", name)) {
      if (at + 2 > msgbase::kPointerBlockSize) return false;
      continue;
    }
    if (!in_area && dos::iequals(name, "USER.BBS")) {
      // Each pair takes four bytes and only its second word may change: counted from the start of
      // the pairs, 2, 6 and 10 pass while 0 and 4 do not. The lower bound is tested first, so the
      // unsigned subtraction cannot wrap.
      const std::uint32_t in_record = at % msgbase::kUserBbsRecordSize;
      if (in_record < msgbase::kUserBbsPairsOffset + 2 || in_record >= msgbase::kUserBbsTailOffset ||
          (in_record - msgbase::kUserBbsPairsOffset) % 4 != 2)
        return false;
      continue;
    }
    if (!in_area && dos::iequals(name, "USER.DAT")) {
      if (at % msgbase::kUserDatRecordSize < msgbase::kUserDatPointersOffset) return false;
      continue;
    }
    return false;
  }
  // With no changes the loop never compared the name with a pointer file, so such a step is
  // refused.
  return !step.changes.empty();
}

}  // namespace

// Returns the first offending name for the caller to show, or nothing when every step keeps to the
// rules. A rename has both its names checked, the old one through the fallthrough. A pointer
// step's directory must be empty, meaning the area, or an absolute path.
std::optional<std::string> name_outside_the_plan(const Journal& journal) {
  for (const Step& step : journal.steps) {
    switch (step.kind) {
      case StepKind::kPointers:
        if (!changes_keep_to_pointers(step))
          return step.directory.empty() ? step.name : step.directory + "/" + step.name;
        if (!step.directory.empty() && step.directory.front() != '/') return step.directory;
        break;
      case StepKind::kRename:
        if (!is_message_name(step.new_name)) return step.new_name;
        [[fallthrough]];
      case StepKind::kDelete:
      case StepKind::kHeader:
        if (!is_message_name(step.name)) return step.name;
        break;
    }
  }
  return std::nullopt;
}

bool write_journal(const Journal& journal) {
  const std::vector<std::uint8_t> bytes = encode_journal(journal);
  // The same limit as in read_journal(), so a journal that was written is not later taken as
  // damaged for its size.
  if (bytes.size() > kMaxJournalSize) {
    errno = EFBIG;
    return false;
  }
  // Fails if the name already exists, so a left-over temporary file has to be removed beforehand,
  // as remove_left_over_temporary_files() does.
  const int fd = dos::open(kJournalTempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool written = dos::write_at(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  if (written && dos::fault::fsync(fd) != 0) written = false;
  // Kept now because close() and the clean-up below may overwrite errno, which the caller is to
  // get from the first failure.
  int saved = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    saved = errno;
  }
  // Renamed only after the contents are synced and the file closed; otherwise a crash could leave
  // the final name on an incomplete journal.
  if (written && dos::rename_exact(kJournalTempName, kJournalName) != 0) {
    written = false;
    saved = errno;
  }
  if (!written) {
    // Our own half-written file; it names no plan yet.
    if (const auto temp = dos::resolve(kJournalTempName)) ::unlink(temp->c_str());
    errno = saved;
    return false;
  }
  // The new name lives in the directory, which the sync of the file itself does not cover.
  if (!dos::sync_directory(dos::resolve("").value_or(""))) {
    // The journal may not be on the disk, so no change may rely on it: it
    // goes again, and the run changes nothing.
    saved = errno;
    dos::remove(kJournalName);
    errno = saved;
    return false;
  }
  return true;
}

// `journal` is assigned only when kJournal is returned. Using lstat() means a symbolic link counts
// as kNotAFile instead of being followed.
JournalFound read_journal(Journal& journal) {
  const auto native = dos::resolve(kJournalName);
  struct stat info {};
  if (!native || ::lstat(native->c_str(), &info) != 0) return JournalFound::kNone;
  if (!S_ISREG(info.st_mode)) return JournalFound::kNotAFile;
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxJournalSize) return JournalFound::kDamaged;
  // O_NONBLOCK keeps the open from waiting for a writer should the name have become a FIFO since
  // the lstat().
  const int fd = dos::open(kJournalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return JournalFound::kDamaged;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  const ssize_t got = dos::read_at(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  if (got != static_cast<ssize_t>(bytes.size())) return JournalFound::kDamaged;
  auto decoded = decode_journal(bytes);
  if (!decoded) return JournalFound::kDamaged;
  journal = std::move(*decoded);
  return JournalFound::kJournal;
}

}  // namespace sequara
