// The environment every target runs in, set before the first input (each
// target takes this file among its sources: libFuzzer looks the function up
// weakly, so it would not be taken from a library):
// - a fixed clock and time zone, so that a finding reproduces on another day;
// - no DOS drive mapped, so that a drive letter in an input reaches no real
//   directory, and no configuration named by the environment;
// - grimvale's writers on the main thread, several times the inputs a second
//   (grimvale_nodelist runs some inputs with writer threads as well).
#include <cstdlib>
#include <ctime>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("DOS_CLOCK", fuzz::kClock, 1);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  for (char drive = 'A'; drive <= 'Z'; ++drive) ::unsetenv((std::string("DOSDRIVE_") + drive).c_str());
  ::unsetenv("ZIREZAD");
  ::setenv("GRIMVALE_THREADS", "1", 1);
  return 0;
}
