#include "msgbase/message_files.h"

#include "common/ascii.h"
#include "common/find.h"

namespace msgbase {

int message_number_of(std::string_view name) {
  int number = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > kMaxMessageNumber) return kMaxMessageNumber + 1;
  }
  return number;
}

std::string reading_name(int number) { return std::to_string(number) + ".MSG"; }

std::string rewriting_name(int number) { return std::to_string(number) + ".msg"; }

MessageDirectory MessageDirectory::list() {
  MessageDirectory directory;
  dos::FindRecord record;
  for (int found = dos::find_first("*.MSG", 0, record); found == 0; found = dos::find_next(record)) {
    directory.by_upper_name_[dos::to_upper(record.name)].push_back(directory.names_.size());
    directory.names_.push_back(record.name);
  }
  return directory;
}

std::string MessageDirectory::file_for(std::string_view formed) const {
  const auto it = by_upper_name_.find(dos::to_upper(formed));
  if (it == by_upper_name_.end()) return std::string(formed);
  const std::string* best = nullptr;
  for (std::size_t index : it->second) {
    const std::string& name = names_[index];
    if (name == formed) return name;
    if (best == nullptr || name < *best) best = &name;
  }
  return *best;
}

std::optional<MsgHeader> read_message_header(const MessageDirectory& directory, int number, std::FILE* out) {
  const std::string name = reading_name(number);
  const HeaderRead read = read_header(directory.file_for(name));
  switch (read.status) {
    case HeaderReadStatus::kOk: return read.header;
    case HeaderReadStatus::kCannotOpen: std::fprintf(out, "Error opening '%s'\n", name.c_str()); break;
    case HeaderReadStatus::kCannotRead: std::fprintf(out, "Error reading '%s'\n", name.c_str()); break;
  }
  return std::nullopt;
}

}  // namespace msgbase
