#include "grimvale/sysop_sort.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "grimvale/outputs.h"
#include "grimvale/sysop_names.h"

namespace grimvale::sysop {

namespace {

// Columns first..last (1-based, inclusive) of a line, as far as the line reaches.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
  if (line.size() < first) return {};
  return line.substr(first - 1, last - first + 1);
}

int compare_columns(std::string_view a, std::string_view b, std::size_t first, std::size_t last) {
  // string_view compares as unsigned bytes (char_traits<char>::compare uses memcmp).
  return columns(a, first, last).compare(columns(b, first, last));
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads a whole file opened in binary mode as a DOS text stream reads it:
// CR LF becomes LF (a CR before anything else stays) and a Ctrl-Z ends the
// text; in one pass over the bytes instead of a text stream's layers.
// size_hint (the size on disk) lets the text be allocated once.
bool read_all(std::FILE* f, std::uintmax_t size_hint, std::string& text) {
  text.reserve(static_cast<std::size_t>(size_hint));
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  if (std::ferror(f) != 0) return false;
  if (const std::size_t mark = text.find('\x1A'); mark != std::string::npos) text.resize(mark);
  std::size_t out = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t cr = std::min(text.find('\r', at), text.size());
    std::memmove(text.data() + out, text.data() + at, cr - at);  // the run moves down, never past `at`
    out += cr - at;
    if (cr == text.size()) break;
    const bool pair = cr + 1 < text.size() && text[cr + 1] == '\n';
    text[out++] = pair ? '\n' : '\r';
    at = cr + (pair ? 2 : 1);
  }
  text.resize(out);
  return true;
}

std::uintmax_t size_on_disk(const char* name) {
  const std::optional<std::string> path = dos::resolve(name);
  std::error_code error;
  const std::uintmax_t size = path ? std::filesystem::file_size(*path, error) : 0;
  return error ? 0 : size;
}

// The work file's bytes mapped read-only: the file just written is still in
// the page cache, so the lines are read where they lie, without copying them
// into memory of our own.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False when the file cannot be mapped (it may still be read).
  bool map(std::FILE* f) {
    struct stat status {};
    const int fd = ::fileno(f);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size_ = static_cast<std::size_t>(status.st_size);
    if (size_ == 0) return true;
    void* const data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return false;
    data_ = data;
    return true;
  }
  std::string_view bytes() const { return std::string_view(static_cast<const char*>(data_), data_ ? size_ : 0); }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Parts of fewer lines are not worth a thread.
constexpr std::size_t kMinLinesPerPart = 4096;

// Sorts contiguous parts of the items on threads of their own, then merges
// neighbouring parts; the merge takes equal items from the earlier part
// first, so the order is that of one stable sort.
template <typename Item, typename Before>
void sort_in_parts(std::vector<Item>& items, std::size_t parts, Before before) {
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t i = 0; i <= parts; ++i) bounds[i] = items.size() * i / parts;
  const auto sort_part = [&](std::size_t i) {
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                     items.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]), before);
  };
  std::vector<std::thread> helpers;
  std::size_t started = 1;  // part 0 is sorted here, and any part no thread could be started for
  try {
    helpers.reserve(parts - 1);  // before any thread starts, so no running thread is ever dropped
    for (; started < parts; ++started) helpers.emplace_back(sort_part, started);
  } catch (...) {
    // No thread (or no more threads) to be had: the other parts are sorted here.
  }
  sort_part(0);
  for (std::size_t i = started; i < parts; ++i) sort_part(i);
  for (std::thread& helper : helpers) helper.join();
  for (std::size_t width = 1; width < parts; width *= 2) {
    for (std::size_t i = 0; i + width < parts; i += 2 * width) {
      std::inplace_merge(items.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                         items.begin() + static_cast<std::ptrdiff_t>(bounds[i + width]),
                         items.begin() + static_cast<std::ptrdiff_t>(bounds[std::min(i + 2 * width, parts)]), before);
    }
  }
}

}  // namespace

bool work_line_before(std::string_view a, std::string_view b) {
  if (int c = compare_columns(a, b, 1, 41); c != 0) return c < 0;
  if (int c = compare_columns(a, b, 61, 65); c != 0) return c > 0;
  if (int c = compare_columns(a, b, 41, 53); c != 0) return c > 0;
  return compare_columns(a, b, 55, 60) < 0;
}

void sort_work_lines(std::vector<std::string_view>& lines, std::size_t threads) {
  // Each line's first eight bytes as one big-endian number decide most
  // comparisons at once; equal prefixes fall back to the full keys. The
  // items are kept small: the sort holds all of them and half as many again.
  struct Item {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Item> items;
  items.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    std::uint64_t prefix = 0;
    for (std::size_t at = 0; at < 8; ++at) {
      prefix = prefix << 8 | (at < line.size() ? static_cast<unsigned char>(line[at]) : 0u);
    }
    items.push_back({prefix, static_cast<std::uint32_t>(i)});
  }
  const auto before = [&lines](const Item& a, const Item& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : work_line_before(lines[a.index], lines[b.index]);
  };
  const std::size_t parts = std::min(threads, items.size() / kMinLinesPerPart);
  if (parts > 1) {
    sort_in_parts(items, parts, before);
  } else {
    std::stable_sort(items.begin(), items.end(), before);
  }
  std::vector<std::string_view> sorted;
  sorted.reserve(lines.size());
  for (const Item& item : items) sorted.push_back(lines[item.index]);
  lines.swap(sorted);
}

std::vector<std::string_view> best_entries(const std::vector<std::string_view>& sorted_lines) {
  std::vector<std::string_view> kept;
  std::string_view previous_name;  // empty at the start
  for (std::string_view line : sorted_lines) {
    const std::string_view name = line.substr(0, std::min(line.size(), kSortNameColumns));
    if (name == previous_name) continue;
    kept.push_back(line);
    previous_name = name;
  }
  return kept;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> split_dos_lines(std::string_view bytes) {
  if (const std::size_t mark = bytes.find('\x1A'); mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  std::vector<std::string_view> lines;
  lines.reserve(bytes.size() / (kWorkLineLength + 2) + 1);  // the lines are of one length as written
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    const std::size_t body_end = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(bytes.substr(start, body_end - start));
    start = end + 1;
  }
  return lines;
}

ListResult build_sysop_list(std::FILE* console, std::size_t threads, bool progress_lines) {
  std::fputs("Sorting SysOp Name Data\n\n", console);
  std::string text;  // the file as read, when it cannot be mapped
  MappedFile mapped;
  std::vector<std::string_view> lines;
  {
    File work(dos::fopen(kWorkFileName, "rb"));  // read as DOS text by split_dos_lines or read_all
    if (!work) {
      std::fputs("Error opening FIDOUSER.$$1 - FIDOUSER.LST not generated\n", console);
      return ListResult::Skipped;
    }
    if (mapped.map(work.get())) {
      lines = split_dos_lines(mapped.bytes());
    } else if (read_all(work.get(), size_on_disk(kWorkFileName), text)) {
      lines = split_lines(text);
    } else {
      std::fputs("Error reading FIDOUSER.$$1 - FIDOUSER.LST not generated\n", console);
      return ListResult::Skipped;
    }
  }
  sort_work_lines(lines, threads);

  TextOutput list;
  if (!list.open(kListFileName)) {
    std::fputs("Error opening FIDOUSER.LST - not generated\n", console);
    return ListResult::Skipped;
  }
  std::fputs("\nDeleting Duplicate SysOp Names\n", console);
  int count = 0;
  for (std::string_view line : best_entries(lines)) {
    ++count;
    if (progress_lines && count % 100 == 0) std::fprintf(console, "\r%d", count);
    // Columns 1-60 and the line end, handed over as one line (the lines
    // hold no LF: the text was split at them).
    const std::size_t kept = std::min(line.size(), kListLineLength);
    char columns_kept[kListLineLength + 1];
    std::memcpy(columns_kept, line.data(), kept);
    columns_kept[kept] = '\n';
    list.write_line(std::string_view(columns_kept, kept + 1));
  }
  std::fprintf(console, "\r%d Unique SysOp Names Found in Network\n", count);
  if (!list.close()) {
    std::fputs("\nError writing FIDOUSER.LST - the file is incomplete\n", console);
    return ListResult::WriteFailed;
  }
  dos::remove(kWorkFileName);
  return ListResult::Written;
}

}  // namespace grimvale::sysop
