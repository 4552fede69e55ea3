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

}  // namespace msgbase
