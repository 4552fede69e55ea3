// The run settings, filled from the command line and then the configuration.
#pragma once

#include <cstdint>
#include <string>

namespace tessaron {

struct RunSettings {
  std::string archive_name;  // upper case; with -F the bundle directory
  bool archive_name_given = false;
  std::string file_list;  // later names joined by blanks, case kept
  std::string config_name = "TESSARON.CFG";
  std::string config_name_written;  // the -C name as the user wrote it, for messages
  bool config_name_given = false;
  bool delete_after_extraction = false;
  bool bundle_mode = false;
  std::int16_t bundle_limit = 0;  // 0: no limit
  bool digits_only = false;
  bool show_source = false;
  std::uint16_t my_net = 0;
  std::uint16_t my_node = 0;
  bool no_sort = false;
  bool overwrite = false;
  bool quiet = false;
  bool ignore_archiver_errors = false;
};

}  // namespace tessaron
