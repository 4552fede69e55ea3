/*
 * Compares message areas before and after a run. bodies_in counts equal bodies over the message
 * files, and check_no_body_made_up sets two such counts against each other.
 */
#include "message_area.h"

#include "common/ascii.h"
#include "fuzz_support.h"
#include "msgbase/msg_header.h"

namespace fuzz {

std::string_view body_of(std::string_view message_file) {
  return message_file.size() > msgbase::kMsgHeaderSize ? message_file.substr(msgbase::kMsgHeaderSize)
                                                       : std::string_view();
}

bool is_message_name(std::string_view name) {
  return name.size() >= 4 && dos::iequals(name.substr(name.size() - 4), ".MSG");
}

std::map<std::string, int> bodies_in(const std::filesystem::path& area) {
  std::map<std::string, int> bodies;
  const std::string directory = area.string();
  for (const std::string& name : regular_files_in(directory)) {
    // Files no longer than a header all count under the empty body.
    if (is_message_name(name)) ++bodies[std::string(body_of(file_bytes(directory + '/' + name)))];
  }
  return bodies;
}

bool only_links_changed(const std::string& before, const std::string& after) {
  if (before.size() != after.size()) return false;
  using namespace msgbase::header_offset;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Each link field is two bytes wide; a difference at any other offset fails the comparison.
    const bool link_byte = (i >= kReplyTo && i < kReplyTo + 2) || (i >= kNextReply && i < kNextReply + 2);
    if (before[i] != after[i] && !link_byte) return false;
  }
  return true;
}

void check_no_body_made_up(const std::map<std::string, int>& before, const std::map<std::string, int>& after) {
  for (const auto& [body, count] : after) {
    const auto found = before.find(body);
    if (found == before.end()) fail("a message body was made up");
    // Only a rise fails: a body counted twice before may stand once afterwards, but not three
    // times. Lost bodies pass.
    if (count > found->second) fail("a message body was doubled");
  }
}

}  // namespace fuzz
