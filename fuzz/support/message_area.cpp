#include "message_area.h"

#include <fstream>
#include <sstream>

#include "common/ascii.h"
#include "fuzz_support.h"
#include "msgbase/msg_header.h"

namespace fuzz {

std::map<std::string, int> bodies_in(const std::filesystem::path& area) {
  std::map<std::string, int> bodies;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(area, error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(error) || name.size() < 4 || !dos::iequals(name.substr(name.size() - 4), ".MSG")) {
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    ++bodies[text.size() > msgbase::kMsgHeaderSize ? text.substr(msgbase::kMsgHeaderSize) : std::string()];
  }
  return bodies;
}

bool only_links_changed(const std::string& before, const std::string& after) {
  if (before.size() != after.size()) return false;
  using namespace msgbase::header_offset;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool link_byte = (i >= kReplyTo && i < kReplyTo + 2) || (i >= kNextReply && i < kNextReply + 2);
    if (before[i] != after[i] && !link_byte) return false;
  }
  return true;
}

void check_no_body_made_up(const std::map<std::string, int>& before, const std::map<std::string, int>& after) {
  for (const auto& [body, count] : after) {
    const auto found = before.find(body);
    if (found == before.end()) fail("a message body was made up");
    if (count > found->second) fail("a message body was doubled");
  }
}

}  // namespace fuzz
