/*
 * Chooses the NODELIST.nnn to compile when none was named. The numbers found in the current
 * directory are marked in a table, which is searched backwards from today's day of the year. If
 * nothing is marked, the program ends with status 1.
 */
#include "grimvale/nodelist_choice.h"

#include <cstdio>

#include "common/ascii.h"
#include "common/dos_time.h"
#include "common/find.h"
#include "grimvale/program_end.h"

namespace grimvale {

namespace {

constexpr std::string_view kNodelistStem = "NODELIST.";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of a name "NODELIST.nnn" with three decimal digits (any case),
// or 0 for every other name.
int nodelist_number(std::string_view name) {
  if (name.size() != kNodelistStem.size() + 3) return 0;
  if (!dos::iequals(name.substr(0, kNodelistStem.size()), kNodelistStem)) return 0;
  const std::string_view digits = name.substr(kNodelistStem.size());
  if (!is_digit(digits[0]) || !is_digit(digits[1]) || !is_digit(digits[2])) return 0;
  return (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
}

}  // namespace

PresenceTable find_present_nodelists() {
  PresenceTable present{};
  std::string name;
  bool continuing = false;
  while (true) {
    dos::find_name("NODELIST.*", continuing, 0, name);
    if (name.empty()) break;
    continuing = true;
    const int number = nodelist_number(name);
    // 0 means "not a list", so NODELIST.000 is never marked.
    if (number > 0) present[static_cast<std::size_t>(number)] = true;
  }
  return present;
}

// Searches today down to 1, then the rest of last year from 366 down, then the numbers no day can
// have. On day 10, 005 wins over 360, and 360 wins over 400. 0 means none is present.
int choose_nodelist_number(const PresenceTable& present, int today) {
  const auto is_present = [&](int n) { return n > 0 && n < 1000 && present[static_cast<std::size_t>(n)]; };
  for (int n = today; n >= 1; --n) {
    if (is_present(n)) return n;
  }
  for (int n = 366; n > today; --n) {
    if (is_present(n)) return n;
  }
  for (int n = 999; n >= 367; --n) {
    if (is_present(n)) return n;
  }
  return 0;
}

std::string find_newest_nodelist(std::FILE* console) {
  const PresenceTable present = find_present_nodelists();
  // tm_yday counts from 0, so 1 January becomes 1.
  const int today = dos::local_now().tm_yday + 1;
  const int number = choose_nodelist_number(present, today);
  if (number == 0) {
    std::fputs("\n\nCannot find a valid NODELIST.xxx file - Exiting\n\n", console);
    end_program(1);
  }
  char name[16];
  std::snprintf(name, sizeof name, "NODELIST.%03d", number);
  return name;
}

}  // namespace grimvale
