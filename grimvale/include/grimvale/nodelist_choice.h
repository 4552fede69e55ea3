// Choosing the nodelist to compile: the NODELIST.nnn whose day number is the
// most recent relative to today.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace grimvale {

// Flags of the NODELIST.nnn files present, indexed by number (0 never set).
using PresenceTable = std::array<bool, 1000>;

// Fills the table from the NODELIST.* names of the current directory.
PresenceTable find_present_nodelists();

// The number to compile on day `today` (1 = January 1): the highest present
// from today down to 1, then from 366 down to today + 1, then from 999 down
// to 367. 0 when none is present.
int choose_nodelist_number(const PresenceTable& present, int today);

// "NODELIST." and the number in three digits of the list to compile, with
// today from the clock; prints the message and ends with status 1 when there
// is none.
std::string find_newest_nodelist(std::FILE* console);

}  // namespace grimvale
