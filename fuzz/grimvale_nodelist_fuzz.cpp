// The nodelist line processor under a configuration that uses every lookup
// (per-node lists, dial and cost rules, an added list) and writes the text
// outputs: the input is the nodelist, optionally followed by the added list.
// The writers run on the main thread; one input in sixteen runs again with
// writer threads, which must write every output byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "grimvale_compile.h"

namespace {

constexpr const char* kConfiguration =
    "node 1:132/500\n"
    "country 1-\n"
    "usezone\n"
    "comments\n"
    "fidoprn\n"
    "fidotxt\n"
    "interlist\n"
    "mylist MYLIST.TXT\n"
    "phone 132/3 1-555-555-0303\n"
    "baud 132/1 9600\n"
    "gate 140/1\n"
    "hub 132/102\n"
    "dial 9/# 9,011-/*\n"
    "1-555-555- /\n"
    "1-800- 8/w\n"
    "end\n"
    "cost 30 100\n"
    "1-555-555- 0\n"
    "44- 80 90\n"
    "end\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 2);
  std::vector<fuzz::NamedFile> files = {{"GRIMVALE.CFG", kConfiguration}, {"NODELIST.100", parts[0]}};
  if (parts.size() > 1) files.push_back({"MYLIST.TXT", parts[1]});
  fuzz::compile_with(scratch, files, {"/nNODELIST.100"});
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (std::hash<std::string_view>{}(input) % 16 != 0) return 0;
  const auto on_main_thread = scratch.files();
  ::setenv("GRIMVALE_THREADS", "4", 1);
  fuzz::compile_with(scratch, files, {"/nNODELIST.100"});
  ::setenv("GRIMVALE_THREADS", "1", 1);
  if (scratch.files() != on_main_thread) fuzz::fail("the writer threads wrote other outputs than the main thread");
  return 0;
}
