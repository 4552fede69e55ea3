// A whole grimvale run with fuzzed switches and list names: the input's first
// line is the command line (words such as "/nNODELIST.005" or "-mADD.LST"),
// its second line the names of the files in the directory (nodelists and
// difference files by day number, configurations, added lists), and its
// parts after that the files' bytes in the order of the names (a name without
// a part is an empty file). So the choice of the newest list over the year's
// end (NODELIST.362 against NODELIST.005), difference files that fit or not,
// and switches that name missing, odd or twin files all meet. Whatever they
// hold, the status is 0 or 1 and no input file changes: a difference file
// only ever adds a list. Words that could name a file outside the scratch
// directory are refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "fuzz_support.h"
#include "grimvale/run_driver.h"
#include "grimvale_compile.h"

namespace {

// The files grimvale writes: an input of such a name is not expected to stay.
constexpr std::string_view kOutputs[] = {"FIDOUSER.$$1", "FIDOUSER.LST", "INDEX.DOG",    "NETLIST.DOG",
                                         "NODELIST.$$$", "NODELIST.BBS", "NODELIST.DAT", "NODELIST.DOG",
                                         "NODELIST.EXT", "NODELIST.FON", "NODELIST.IDX", "NODELIST.PRN",
                                         "NODELIST.SYS", "NODELIST.TXT", "QNL_DAT.BBS",  "QNL_IDX.BBS"};

bool is_output(const std::string& name) {
  for (const std::string_view output : kOutputs) {
    if (dos::iequals(name, output)) return true;
  }
  return false;
}

// A name of a file in the directory itself.
bool is_plain_name(const std::string& name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

std::vector<std::string> words_of(std::string_view line, std::size_t limit) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; words.size() < limit && in >> word;) words.push_back(word);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first_end = std::min(input.find('\n'), input.size());
  const std::size_t second_end = std::min(input.find('\n', first_end + 1), input.size());
  const auto args = words_of(input.substr(0, first_end), 8);
  for (const auto& arg : args) {
    if (arg.size() > 2 && fuzz::names_outside(arg.substr(2))) return -1;
  }
  std::vector<std::string> names;
  if (first_end < input.size()) {
    for (auto& name : words_of(input.substr(first_end + 1, second_end - first_end - 1), 12)) {
      if (is_plain_name(name)) names.push_back(name);
    }
  }
  const std::string_view rest = second_end < input.size() ? input.substr(second_end + 1) : std::string_view();
  const auto parts =
      fuzz::split_parts(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), names.size() + 1);

  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (fuzz::configuration_names_outside(parts[i])) return -1;
  }
  const auto visit = scratch.enter();
  std::map<std::string, std::string> inputs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string bytes(i + 1 < parts.size() ? parts[i + 1] : std::string_view());
    scratch.write(names[i], bytes);
    if (!is_output(names[i])) inputs[names[i]] = bytes;
  }
  const int status = grimvale::run_grimvale(args);
  if (status != 0 && status != 1) fuzz::fail("grimvale ended with a status it does not document");
  // Only the inputs read back: the outputs may be large.
  const auto after = fuzz::regular_files_in(scratch.path());
  for (const auto& [name, bytes] : inputs) {
    if (std::find(after.begin(), after.end(), name) == after.end()) fuzz::fail("an input file is gone");
    if (scratch.read(name) != bytes) fuzz::fail("an input file changed");
  }
  return 0;
}
