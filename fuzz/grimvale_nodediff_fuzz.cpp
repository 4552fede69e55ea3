// The nodediff applier: the input is a base list NODELIST.100 and a
// difference file NODEDIFF.107. Whatever the two hold, the base list stays as
// it was, and a new list is either complete or not there.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "grimvale/nodediff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 2);
  const auto visit = scratch.enter();
  scratch.write("NODELIST.100", parts[0]);
  if (parts.size() > 1) scratch.write("NODEDIFF.107", parts[1]);
  grimvale::apply_difference_files_in("", fuzz::null_console());
  if (scratch.read("NODELIST.100") != parts[0]) fuzz::fail("the base list changed");
  return 0;
}
