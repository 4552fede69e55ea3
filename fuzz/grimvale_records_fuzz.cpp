// The record writers fed from parsed nodelist lines: the version 5 and 6
// indexed files with their extension file, the SEAdog files with the sorted
// INDEX.DOG, and the QuickBBS files. The input is the nodelist.
#include <cstddef>
#include <cstdint>

#include "grimvale_compile.h"

namespace {

constexpr const char* kConfiguration =
    "node 1:132/500\n"
    "nonodelist\n"
    "noroute\n"
    "version6\n"
    "version5\n"
    "quillist\n"
    "tbbslist\n"
    "quickbbslist\n"
    "password 132/1 AnchorPw\n"
    "password 1:140/0 ValleySecret\n"
    "cm 140/2\n"
    "cost 30 100\n"
    "1-555-555- 0\n"
    "end\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const std::string_view nodelist(reinterpret_cast<const char*>(data), size);
  fuzz::compile_with(scratch, {{"GRIMVALE.CFG", kConfiguration}, {"NODELIST.100", nodelist}}, {"/nNODELIST.100"});
  return 0;
}
