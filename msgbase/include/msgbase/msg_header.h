// The 190-byte header at the start of every message file, and the two
// operations on it: reading it, and rewriting its link fields in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/record_fields.h"

namespace msgbase {

constexpr std::size_t kMsgHeaderSize = 190;

// Field offsets within the header.
namespace header_offset {
constexpr std::size_t kFromUser = 0;
constexpr std::size_t kToUser = 36;
constexpr std::size_t kSubject = 72;
constexpr std::size_t kDateText = 144;
constexpr std::size_t kTimesRead = 164;
constexpr std::size_t kDestNode = 166;
constexpr std::size_t kOrigNode = 168;
constexpr std::size_t kCost = 170;
constexpr std::size_t kOrigNet = 172;
constexpr std::size_t kDestNet = 174;
constexpr std::size_t kStamps = 176;
constexpr std::size_t kReplyTo = 184;
constexpr std::size_t kAttribute = 186;
constexpr std::size_t kNextReply = 188;
}  // namespace header_offset

constexpr std::size_t kUserFieldSize = 36;
constexpr std::size_t kSubjectSize = 72;
constexpr std::size_t kDateTextSize = 20;
constexpr std::size_t kStampsSize = 8;

static_assert(header_offset::kToUser == header_offset::kFromUser + kUserFieldSize);
static_assert(header_offset::kSubject == header_offset::kToUser + kUserFieldSize);
static_assert(header_offset::kDateText == header_offset::kSubject + kSubjectSize);
static_assert(header_offset::kTimesRead == header_offset::kDateText + kDateTextSize);
static_assert(header_offset::kReplyTo == header_offset::kStamps + kStampsSize);
static_assert(header_offset::kNextReply + 2 == kMsgHeaderSize);

// Attribute bits the programs interpret.
constexpr std::uint16_t kAttrReceived = 0x0004;
constexpr std::uint16_t kAttrSent = 0x0008;

// Text fields are kept as their raw bytes (a zero byte ends the text), so a
// header decoded and encoded again is byte for byte what was read.
struct MsgHeader {
  std::array<std::uint8_t, kUserFieldSize> from_user{};
  std::array<std::uint8_t, kUserFieldSize> to_user{};
  std::array<std::uint8_t, kSubjectSize> subject{};
  std::array<std::uint8_t, kDateTextSize> date_text{};
  std::int16_t times_read = 0;
  std::int16_t dest_node = 0;
  std::int16_t orig_node = 0;
  std::int16_t cost = 0;
  std::int16_t orig_net = 0;
  std::int16_t dest_net = 0;
  std::array<std::uint8_t, kStampsSize> stamps{};
  std::int16_t reply_to = 0;
  std::uint16_t attribute = 0;
  std::int16_t next_reply = 0;
};

using MsgHeaderBytes = std::array<std::uint8_t, kMsgHeaderSize>;

MsgHeader decode_msg_header(const MsgHeaderBytes& bytes);
MsgHeaderBytes encode_msg_header(const MsgHeader& header);

// Sets a text field from a text (zero-filled, cut so a zero byte ends it).
template <std::size_t N>
void set_text(std::array<std::uint8_t, N>& field, std::string_view text) {
  dos::fields::put_text(field, 0, N, text);
}
// The text of a field, up to its zero byte (the whole field if it has none).
template <std::size_t N>
std::string text_of(const std::array<std::uint8_t, N>& field) {
  return dos::fields::get_text(field, 0, N);
}

enum class HeaderReadStatus { kOk, kCannotOpen, kCannotRead };

struct HeaderRead {
  HeaderReadStatus status = HeaderReadStatus::kCannotOpen;
  MsgHeader header;
};

// Opens the file read-only and reads exactly the 190 header bytes; fewer bytes
// (a short file) or a read error give kCannotRead. The file is always closed.
HeaderRead read_header(std::string_view path);

// The fields a rewrite replaces. sequara also writes the attribute back.
struct HeaderLinks {
  std::int16_t reply_to = 0;
  std::int16_t next_reply = 0;
  std::optional<std::uint16_t> attribute;
};

enum class RewriteStatus { kWritten, kCannotOpen, kCannotRead, kWriteFailed, kNotTheFile };

// Every open for writing of a message: a symbolic link is not followed, and
// anything but a regular file is refused (errno ELOOP or EINVAL), as is a
// file that has other names too (errno EMLINK), which a write would change
// under them. Gives the open handle or -1. With `expected_inode`, a file that
// is not that one is refused too (errno ESTALE).
int open_message_for_writing(std::string_view path, std::optional<std::uint64_t> expected_inode = std::nullopt);

// Writes a whole header over the first 190 bytes of an existing message file,
// in place: one 190-byte write at offset 0, the body and the length of the
// file untouched, no file created. A file shorter than a header is left as it
// is (kCannotRead), as one that cannot be opened (kCannotOpen).
RewriteStatus write_header(std::string_view path, const MsgHeader& header);

// Rewrites the link fields of an existing message file in place: the header is
// read, the fields replaced, and the 190 bytes written back at offset 0 with a
// single write. The body and the length of the file are never touched; a file
// that cannot be opened or whose header cannot be read is left as it is, and
// no file is ever created.
// With `expected_inode`, a file that is not that one is left alone
// (kNotTheFile).
RewriteStatus rewrite_header_links(std::string_view path, const HeaderLinks& links,
                                   std::optional<std::uint64_t> expected_inode = std::nullopt);

}  // namespace msgbase
