// Ending the program from anywhere in the run. A fatal condition prints its
// message and calls end_program(); main catches the ProgramEnd, so the open
// outputs are closed on the way (what was written stays on disk) and the
// process ends with the status.
#pragma once

#include <cstdio>

namespace grimvale {

struct ProgramEnd {
  int status;
};

[[noreturn]] inline void end_program(int status) { throw ProgramEnd{status}; }

// The text the shared allocator prints when memory runs out.
inline constexpr const char* kNotEnoughMemory = "\n\nNot Enough Memory - Exiting\n\n";

// Prints the out-of-memory message to the console and ends with status 1.
// main also calls it for a std::bad_alloc from anywhere in the run.
[[noreturn]] void out_of_memory(std::FILE* console);

}  // namespace grimvale
