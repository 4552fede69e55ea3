// The start-up of the grimvale targets that keep the writers on the main
// thread: several times the inputs a second. The writer threads themselves are
// fuzzed by grimvale_nodelist. A target takes this file among its sources
// (libFuzzer looks the function up weakly, so it would not be taken from a
// library).
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("GRIMVALE_THREADS", "1", 1);
  return 0;
}
