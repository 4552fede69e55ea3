/*
 * Hands out the area texts of a list file one by one: open() once, then next() until it gives
 * false. The object owns the stream, which is closed at the end of the list or, if reading stops
 * early, by the destructor.
 */
#include "corvane/area_list.h"

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "corvane/limits.h"
#include "msgbase/text_lines.h"

namespace corvane {

AreaListFile::~AreaListFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool AreaListFile::open(std::string_view name) {
  if (dos::is_existing_directory(name)) return false;  // opens, but holds no lines
  file_ = dos::fopen(name, "r");
  return file_ != nullptr;
}

bool AreaListFile::next(std::string& text) {
  std::string line;
  while (file_ != nullptr) {
    if (!msgbase::read_text_line(file_, kListLineLimit, line)) {
      std::fclose(file_);
      // Cleared so that neither a later next() nor the destructor closes the stream again.
      file_ = nullptr;
      return false;
    }
    if (line.empty() || msgbase::is_blank(line.front())) continue;
    std::size_t end = 0;
    while (end < line.size() && !msgbase::is_blank(line[end]) && line[end] != msgbase::kCtrlZ) ++end;
    // Only a line starting with Ctrl-Z gets here with nothing taken; it is skipped and reading
    // goes on.
    if (end == 0) continue;
    text = line.substr(0, end);
    return true;
  }
  return false;
}

}  // namespace corvane
