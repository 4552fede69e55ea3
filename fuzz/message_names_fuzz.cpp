// Message file names as tossers and old tools leave them: the input's first
// line names the files of an area (twins such as 0005.MSG and 5.msg, gaps,
// numbers past 32767, names that only look like messages), its parts after
// that are the files' bytes in the order of the names. corvane links the
// area, changing nothing but the two link fields of a file; then sequara
// renumbers it, making up and doubling no message body; each ends with a
// status it documents.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/run.h"
#include "fuzz_support.h"
#include "message_area.h"
#include "sequara/run.h"

namespace {

namespace fs = std::filesystem;

// A name of a file in the area itself.
bool is_plain_name(const std::string& name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  std::vector<std::string> names;
  std::istringstream words{std::string(input.substr(0, line_end))};
  for (std::string word; names.size() < 16 && words >> word;) {
    if (is_plain_name(word)) names.push_back(word);
  }
  const std::string_view rest = line_end < input.size() ? input.substr(line_end + 1) : std::string_view();
  const auto parts =
      fuzz::split_parts(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), names.size() + 1);

  const auto visit = scratch.enter({"AREA"});
  const fs::path area = fs::path(scratch.path()) / "AREA";
  std::map<std::string, std::string> files;
  for (std::size_t i = 0; i < names.size(); ++i) {
    files["AREA/" + names[i]] = std::string(i + 1 < parts.size() ? parts[i + 1] : std::string_view());
  }
  for (const auto& [name, bytes] : files) scratch.write(name, bytes);

  const int linked = corvane::run({"-q", "AREA"}, fuzz::null_console());
  if (linked < corvane::kExitDone || linked > corvane::kExitAreaSkipped)
    fuzz::fail("corvane ended with a status it does not document");
  for (const auto& [name, bytes] : files) {
    if (!fuzz::only_links_changed(bytes, scratch.read(name)))
      fuzz::fail("corvane changed more of a file than its links");
  }
  const auto before = fuzz::bodies_in(area);
  const int renumbered = sequara::run({"-Q", "AREA"}, fuzz::null_console());
  if (renumbered != sequara::kExitDone && renumbered != sequara::kExitFailed) {
    fuzz::fail("sequara gave a status it does not document");
  }
  fuzz::check_no_body_made_up(before, fuzz::bodies_in(area));
  return 0;
}
