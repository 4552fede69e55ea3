// sequara's command line: switches anywhere, the last argument the area.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "msgbase/area_records.h"

namespace sequara {

enum class KillPhase { kCount, kAge, kReceived, kSent };

// At most this many kill switches are taken.
constexpr std::size_t kMaxKillPhases = 11;

struct Options {
  std::vector<KillPhase> phases;  // in command-line order
  int save1 = 0;                  // "-N" save1 save2: one pair for the run, the last wins
  int save2 = 0;
  int days = 0;                                                           // "-D" days: the last wins
  bool quiet = false;                                                     // "-Q"
  bool velmora_lastread = false;                                          // "-M": also LASTREAD.BBS
  msgbase::AreaGeneration generation = msgbase::AreaGeneration::kOpus10;  // "-O": Opus 1.1
  bool renumber = false;                                                  // "-R"
  bool help = false;
  std::string area;  // the last argument, whatever it is
  // Lines to print before the banner: unknown switches and switches that
  // lack their values.
  std::vector<std::string> complaints;
};

// The decimal value of a text as the C library's atoi reads it (leading
// blanks, one sign, digits), held within the int range.
int decimal_value(const std::string& text);

// True when an argument beginning with "/" is a Linux path rather than a
// switch: it holds a second "/", or it names an existing file or directory.
bool is_linux_path(const std::string& arg);

Options parse_options(const std::vector<std::string>& args);

}  // namespace sequara
