#include "corvane/link_table.h"

#include <algorithm>
#include <string>

#include "corvane/subject_key.h"
#include "msgbase/message_files.h"

namespace corvane {

LinkTable build_link_table(const msgbase::MessageDirectory& directory, std::FILE* out) {
  LinkTable table;
  // The numbers in ascending order, never the directory's: which message is
  // read first must not depend on where the file system keeps it. A number
  // can be found under several names (0005.MSG and 5.MSG, or 5.MSG and 5.msg
  // on a case-sensitive disk); it is read and linked once only, as a second
  // entry would link the message to itself.
  std::vector<int> numbers;
  numbers.reserve(directory.entries().size());
  int above_limit = 0;
  for (const msgbase::MessageEntry& entry : directory.entries()) {
    if (entry.number > kMaxLinkedNumber) ++above_limit;
    else if (entry.number > 1) numbers.push_back(entry.number);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  table.reserve(numbers.size());
  for (const int number : numbers) {
    const auto header = msgbase::read_message_header(directory, number, out);
    if (!header) continue;
    LinkEntry entry;
    entry.number = static_cast<std::int16_t>(number);
    entry.subject_key = subject_key(header->subject);
    entry.next_reply = header->next_reply;
    entry.reply_to = header->reply_to;
    table.push_back(entry);
  }
  if (above_limit > 0)
    std::fprintf(out, "Left alone %d message%s numbered above %d\n", above_limit, above_limit == 1 ? "" : "s",
                 kMaxLinkedNumber);
  std::sort(table.begin(), table.end(), [](const LinkEntry& a, const LinkEntry& b) {
    if (a.subject_key != b.subject_key) return a.subject_key < b.subject_key;
    return a.number < b.number;
  });
  return table;
}

namespace {

void set_link(std::int16_t& link, std::int16_t value, bool& changed) {
  if (link == value) return;
  link = value;
  changed = true;
}

}  // namespace

void link_table(LinkTable& table) {
  if (table.empty()) return;
  for (std::size_t i = 1; i < table.size(); ++i) {
    LinkEntry& previous = table[i - 1];
    LinkEntry& current = table[i];
    if (previous.subject_key == current.subject_key) {
      set_link(previous.next_reply, current.number, previous.changed);
      set_link(current.reply_to, previous.number, current.changed);
    } else {
      set_link(current.reply_to, 0, current.changed);
      set_link(previous.next_reply, 0, previous.changed);
    }
  }
  set_link(table.front().reply_to, 0, table.front().changed);
  set_link(table.back().next_reply, 0, table.back().changed);
}

std::size_t write_back(const LinkTable& table, const msgbase::MessageDirectory& directory) {
  std::size_t written = 0;
  for (const LinkEntry& entry : table) {
    if (!entry.changed) continue;
    // The file whose header was read ("%d.MSG" as listed). On DOS "%d.msg" is
    // the same file; on a case-sensitive disk that also holds a twin in
    // another case, the twin must not get links made for a different message.
    const std::string file = directory.file_for(msgbase::reading_name(entry.number));
    const msgbase::HeaderLinks links{entry.reply_to, entry.next_reply, std::nullopt};
    if (msgbase::rewrite_header_links(file, links) == msgbase::RewriteStatus::kWritten) ++written;
  }
  return written;
}

}  // namespace corvane
