// corvane's command line: switches in a fixed order, then area texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/area_records.h"

namespace corvane {

struct Options {
  std::optional<std::string> list_file;                                   // "-f" name
  msgbase::AreaGeneration generation = msgbase::AreaGeneration::kOpus10;  // "-o": Opus 1.1
  bool quiet = false;                                                     // "-q"
  std::string area_file = "AREAS.BBS";                                    // "+"name
  std::vector<std::string> area_texts;
};

// Reads the switches in their order ("-f" name, "-o", "-q", "+"name; "-" or
// "/" and the letter in either case, and nothing else in the argument); the
// first argument out of that order and all after it are area texts. A "-f"
// without a name after it gives no list file.
Options parse_options(const std::vector<std::string>& args);

// The first area text that is one of the switches above ("-f", "-o", "-q" with
// "-" or "/", or "+"name) standing out of its order, unless `names_an_area`
// says that an area tag or a directory of that name exists. A run given one
// would link nothing and end as if all went well (the cron line
// "corvane -q -f ECHO.LST" takes "-f" and the list's name as two areas), so
// the run shows the usage instead.
std::optional<std::string> misplaced_switch(const Options& options,
                                            const std::function<bool(const std::string&)>& names_an_area);

}  // namespace corvane
