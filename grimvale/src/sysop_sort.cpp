#include "grimvale/sysop_sort.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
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

// Reads the rest of a file as it is, for a file that cannot be mapped.
// size_hint (the size on disk) lets the text be allocated once.
bool read_bytes(std::FILE* f, std::uintmax_t size_hint, std::string& text) {
  text.reserve(static_cast<std::size_t>(size_hint));
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return std::ferror(f) == 0;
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

// Calls add(start, length) for each line of the bytes as a DOS text stream
// reads them (see split_dos_lines).
template <typename Add>
void for_each_dos_line(std::string_view bytes, Add add) {
  if (const std::size_t mark = bytes.find('\x1A'); mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) {
      add(start, bytes.size() - start);
      break;
    }
    const std::size_t body_end = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
    add(start, body_end - start);
    start = end + 1;
  }
}

// A line to sort: its first eight bytes as one big-endian number, which
// decides most comparisons at once, and where the line is. Kept small: the
// sort holds all of them and half as many again.
struct SortItem {
  std::uint64_t prefix;
  std::uint32_t start;   // of the line in the text, or its index in a list of lines
  std::uint32_t length;  // with a start in a text
};

std::uint64_t sort_prefix(std::string_view line) {
  if (line.size() >= 8) {
    std::uint64_t prefix;
    std::memcpy(&prefix, line.data(), 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(prefix) : prefix;
  }
  std::uint64_t prefix = 0;
  for (std::size_t at = 0; at < 8; ++at) {
    prefix = prefix << 8 | (at < line.size() ? static_cast<unsigned char>(line[at]) : 0u);
  }
  return prefix;
}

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

// Sorts the items in the order of their lines (work_line_before), stable.
template <typename LineOf>
void sort_items(std::vector<SortItem>& items, std::size_t threads, LineOf line_of) {
  const auto before = [&line_of](const SortItem& a, const SortItem& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : work_line_before(line_of(a), line_of(b));
  };
  const std::size_t parts = std::min(threads, items.size() / kMinLinesPerPart);
  if (parts > 1) {
    sort_in_parts(items, parts, before);
  } else {
    std::stable_sort(items.begin(), items.end(), before);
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
  std::vector<SortItem> items;
  items.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    items.push_back({sort_prefix(lines[i]), static_cast<std::uint32_t>(i), 0});
  }
  sort_items(items, threads, [&lines](const SortItem& item) { return lines[item.start]; });
  std::vector<std::string_view> sorted;
  sorted.reserve(lines.size());
  for (const SortItem& item : items) sorted.push_back(lines[item.start]);
  lines.swap(sorted);
}

std::string_view sort_name_of(std::string_view line) { return line.substr(0, std::min(line.size(), kSortNameColumns)); }

std::vector<std::string_view> best_entries(const std::vector<std::string_view>& sorted_lines) {
  std::vector<std::string_view> kept;
  std::string_view previous_name;  // empty at the start
  for (std::string_view line : sorted_lines) {
    const std::string_view name = sort_name_of(line);
    if (name == previous_name) continue;
    kept.push_back(line);
    previous_name = name;
  }
  return kept;
}

std::vector<std::string_view> split_dos_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for_each_dos_line(bytes,
                    [&](std::size_t start, std::size_t length) { lines.push_back(bytes.substr(start, length)); });
  return lines;
}

ListResult build_sysop_list(std::FILE* console, std::size_t threads, bool progress_lines) {
  std::fputs("Sorting SysOp Name Data\n\n", console);
  MappedFile mapped;
  std::string copied;  // the file's bytes, when it cannot be mapped
  std::string_view bytes;
  {
    File work(dos::fopen(kWorkFileName, "rb"));  // read as DOS text by for_each_dos_line
    if (!work) {
      std::fputs("Error opening FIDOUSER.$$1 - FIDOUSER.LST not generated\n", console);
      return ListResult::Skipped;
    }
    if (mapped.map(work.get())) {
      bytes = mapped.bytes();
    } else if (read_bytes(work.get(), size_on_disk(kWorkFileName), copied)) {
      bytes = copied;
    } else {
      std::fputs("Error reading FIDOUSER.$$1 - FIDOUSER.LST not generated\n", console);
      return ListResult::Skipped;
    }
  }
  if (bytes.size() > UINT32_MAX) throw std::bad_alloc();  // more than the items can place
  // The lines are sorted where they lie, as items that say where they are.
  std::vector<SortItem> items;
  items.reserve(bytes.size() / (kWorkLineLength + 2) + 1);  // the lines are of one length as written
  for_each_dos_line(bytes, [&](std::size_t start, std::size_t length) {
    items.push_back({sort_prefix(bytes.substr(start, length)), static_cast<std::uint32_t>(start),
                     static_cast<std::uint32_t>(length)});
  });
  const auto line_of = [bytes](const SortItem& item) { return bytes.substr(item.start, item.length); };
  sort_items(items, threads, line_of);

  TextOutput list;
  if (!list.open(kListFileName)) {
    std::fputs("Error opening FIDOUSER.LST - not generated\n", console);
    return ListResult::Skipped;
  }
  std::fputs("\nDeleting Duplicate SysOp Names\n", console);
  int count = 0;
  std::string_view previous_name;  // empty at the start
  for (const SortItem& item : items) {
    const std::string_view line = line_of(item);
    // The best entries only, as best_entries keeps them.
    const std::string_view name = sort_name_of(line);
    if (name == previous_name) continue;
    previous_name = name;
    ++count;
    if (progress_lines && count % 100 == 0) std::fprintf(console, "\r%d", count);
    // Columns 1-60 and the line end (the lines hold no LF: the text was
    // split at them).
    list.write_line_body(line.substr(0, kListLineLength));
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
