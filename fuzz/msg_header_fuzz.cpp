// The message header record and corvane's subject key: a header decodes and
// encodes back to the same bytes, its key reads only the subject, and a link
// rewrite of a message file of the input's bytes leaves everything but the
// link fields as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "corvane/subject_key.h"
#include "fuzz_support.h"
#include "msgbase/msg_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  msgbase::MsgHeaderBytes bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  const msgbase::MsgHeader header = msgbase::decode_msg_header(bytes);
  if (msgbase::encode_msg_header(header) != bytes) fuzz::fail("a header does not encode to the bytes it came from");

  const std::uint16_t key = corvane::subject_key(header.subject);
  msgbase::MsgHeader other = header;
  other.from_user.fill(0x41);
  other.reply_to = static_cast<std::int16_t>(header.reply_to + 1);
  if (corvane::subject_key(other.subject) != key) fuzz::fail("the subject key depends on more than the subject");

  const std::string original(reinterpret_cast<const char*>(data), size);
  const auto visit = scratch.enter();
  scratch.write("1.MSG", original);
  const msgbase::HeaderLinks links{static_cast<std::int16_t>(~header.reply_to),
                                   static_cast<std::int16_t>(header.next_reply ^ 0x5A5A), header.attribute};
  const msgbase::RewriteStatus status = msgbase::rewrite_header_links("1.MSG", links);
  const std::string after = scratch.read("1.MSG");
  if (after.size() != original.size()) fuzz::fail("a link rewrite changed the length of the file");
  if (status != msgbase::RewriteStatus::kWritten) {
    if (after != original) fuzz::fail("a failed rewrite changed the file");
    return 0;
  }
  using namespace msgbase::header_offset;
  if (after.compare(0, kReplyTo, original, 0, kReplyTo) != 0 ||
      after.compare(kAttribute, 2, original, kAttribute, 2) != 0 ||
      after.compare(msgbase::kMsgHeaderSize, std::string::npos, original, msgbase::kMsgHeaderSize) != 0) {
    fuzz::fail("a link rewrite changed more than the links");
  }
  return 0;
}
