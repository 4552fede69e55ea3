/*
 * Reads at most max_chars characters of a line; the rest of a longer line comes with the next
 * call.
 */
#include "msgbase/text_lines.h"

#include <cstring>
#include <vector>

namespace msgbase {

bool read_text_line(std::FILE* file, std::size_t max_chars, std::string& line) {
  std::vector<char> buffer(max_chars + 1, '\0');
  if (std::fgets(buffer.data(), static_cast<int>(buffer.size()), file) == nullptr) return false;
  line.assign(buffer.data(), std::strlen(buffer.data()));
  return true;
}

}  // namespace msgbase
