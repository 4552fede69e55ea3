/*
 * Reports exhausted memory on the console and ends with status 1.
 */
#include "grimvale/program_end.h"

namespace grimvale {

void out_of_memory(std::FILE* console) {
  std::fputs(kNotEnoughMemory, console);
  end_program(1);
}

}  // namespace grimvale
