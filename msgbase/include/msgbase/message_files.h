// The message files of an area: one file n.MSG per message, in the current
// directory, named by its decimal number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msgbase/msg_header.h"

namespace msgbase {

// The journal sequara keeps in an area while a run of it is not finished;
// no other program changes an area that holds an entry of this name.
constexpr const char* kSequaraJournalName = "SEQUARA.JNL";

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

// True when the name is exactly the decimal number, without leading zeros,
// and ".MSG" in any case: the name a program forms for that message.
bool is_formed_message_name(std::string_view name);

// One regular file of the listing.
struct MessageEntry {
  std::string name;
  int number = 0;           // message_number_of(name)
  std::uint64_t inode = 0;  // tells the file apart from one put under its name later
};

// The entries of the current directory that match "*.MSG" (not hidden),
// listed once per area. Only regular files are messages: a symbolic link, a
// directory or any other entry of such a name is never read, written,
// renamed or deleted; those are listed apart.
class MessageDirectory {
 public:
  // Lists the current directory.
  static MessageDirectory list();

  // The regular files, in the order the directory returns them.
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<MessageEntry>& entries() const { return entries_; }
  // The entries of a message's name that are no regular file.
  const std::vector<std::string>& not_regular() const { return not_regular_; }
  // How many entries have this name without regard to case (regular files
  // or not); more than one only on a disk that tells cases apart.
  std::size_t entries_named(std::string_view name) const;
  bool has_entry(std::string_view name) const { return entries_named(name) > 0; }
  // The regular files of this name without regard to case, in byte order.
  std::vector<std::string> files_named(std::string_view name) const;

  // The listed file a formed name (such as "5.MSG" or "5.msg") opens: the name
  // itself when it is listed, otherwise the first listed name equal to it
  // without regard to case in byte order, as opening resolves names; a name not
  // listed at all is given back as it is. Opening by the listed name saves a
  // search of the directory for every message.
  std::string file_for(std::string_view formed) const;

 private:
  std::vector<std::string> names_;
  std::vector<MessageEntry> entries_;
  std::vector<std::string> not_regular_;
  std::unordered_map<std::string, int> others_by_upper_name_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_upper_name_;  // indices into names_
};

// Prints, once, how many entries of a message's name are no regular file and
// are left alone (nothing when there are none).
void report_not_regular(const MessageDirectory& directory, std::FILE* out);

// Reads the header of message n from "%d.MSG" (through the listing); when the
// file cannot be opened or holds fewer than 190 bytes, prints "Error opening
// '%s'\n" or "Error reading '%s'\n" with that name and gives nothing.
std::optional<MsgHeader> read_message_header(const MessageDirectory& directory, int number, std::FILE* out);

}  // namespace msgbase
