// The message directory an area record of the input names, as the programs
// read it (a short record is zero-filled), for the targets to check that it
// stays inside their scratch directory.
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

// The directory of a SYSTEMn.BBS record (Opus 1.0x).
std::string system_bbs_directory(std::string_view record);
// The directory of a SYSTEMxx.DAT record (Opus 1.1+).
std::string system_dat_directory(std::string_view record);

}  // namespace fuzz
