// A small program around the user profile for the fault tests, so that a
// profile write can be stopped by the fault seam in a process of its own:
//   profile_tool write APP KEY VALUE   status 0, or 1 when the write failed
//   profile_tool query APP KEY         prints the value (or "(none)")
#include <cstdio>
#include <cstring>
#include <string>

#include "pm/pmshl.h"

namespace {
constexpr HAB kHab = 1;  // the profile calls only check that a HAB is given
}

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 5) {
    const auto length = static_cast<USHORT>(std::strlen(argv[4]));
    return WinWriteProfileData(kHab, argv[2], argv[3], argv[4], length) ? 0 : 1;
  }
  if (command == "query" && argc == 4) {
    char value[4096];
    USHORT size = sizeof value;
    if (!WinQueryProfileData(kHab, argv[2], argv[3], value, &size)) {
      std::fputs("(none)", stdout);
    } else {
      std::fwrite(value, 1, size, stdout);
    }
    return 0;
  }
  std::fputs("usage: profile_tool write APP KEY VALUE | query APP KEY\n", stderr);
  return 2;
}
