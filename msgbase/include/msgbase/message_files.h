// The message files of an area: one file n.MSG per message, in the current
// directory, named by its decimal number.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msgbase/msg_header.h"

namespace msgbase {

// Message numbers are positive 16-bit words.
constexpr int kMaxMessageNumber = 32767;

// The number at the start of a file name: its leading decimal digits, 0 when it
// does not start with one. Values beyond every message number are held at
// kMaxMessageNumber + 1, so callers can tell them from real numbers.
int message_number_of(std::string_view name);

// The names the programs form for message n: "%d.MSG" when reading a header,
// "%d.msg" when rewriting one. The file system matches both to the same file.
std::string reading_name(int number);
std::string rewriting_name(int number);

// The ordinary files of the current directory that match "*.MSG", listed
// once per area.
class MessageDirectory {
 public:
  // Lists the current directory.
  static MessageDirectory list();

  // The names as found, in the order the directory search returns them.
  const std::vector<std::string>& names() const { return names_; }

  // The listed file a formed name (such as "5.MSG" or "5.msg") opens: the name
  // itself when it is listed, otherwise the first listed name equal to it
  // without regard to case in byte order, as opening resolves names; a name not
  // listed at all is given back as it is. Opening by the listed name saves a
  // search of the directory for every message.
  std::string file_for(std::string_view formed) const;

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_upper_name_;  // indices into names_
};

// Reads the header of message n from "%d.MSG" (through the listing); when the
// file cannot be opened or holds fewer than 190 bytes, prints "Error opening
// '%s'\n" or "Error reading '%s'\n" with that name and gives nothing.
std::optional<MsgHeader> read_message_header(const MessageDirectory& directory, int number, std::FILE* out);

}  // namespace msgbase
