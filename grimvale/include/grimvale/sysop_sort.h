// Turns the sysop work file FIDOUSER.$$1 into the sysop name list
// FIDOUSER.LST: the lines are sorted in memory so that each name's entries
// are together with the best first, and the first entry of every name is
// kept without its score.
//
// The order is that of the sort keys the list was designed for, compared byte
// by byte and stable: columns 1-41 ascending, then the score (61-65)
// descending, the address (41-53) descending, the node (55-60) ascending.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace grimvale::sysop {

inline constexpr const char* kWorkFileName = "FIDOUSER.$$1";
inline constexpr const char* kListFileName = "FIDOUSER.LST";

// True when line a goes before line b (lines without their line end).
bool work_line_before(std::string_view a, std::string_view b);

// Sorts in that order. With more than one thread and enough lines, parts of
// the list are sorted on threads of their own and merged, which gives the
// same order.
void sort_work_lines(std::vector<std::string_view>& lines, std::size_t threads = 1);

// Columns 1-40 of a work line, as far as it reaches: the sort name.
std::string_view sort_name_of(std::string_view line);
// The first line of each run of lines with the same sort name (compared
// exactly): the best entry of every name once sorted.
std::vector<std::string_view> best_entries(const std::vector<std::string_view>& sorted_lines);

// The lines of a file's bytes as a DOS text stream reads them: the text ends
// at a Ctrl-Z, LF ends a line and a CR just before it is part of the line
// end; any other CR is a character. The views are of the bytes.
std::vector<std::string_view> split_dos_lines(std::string_view bytes);

enum class ListResult {
  Written,      // FIDOUSER.LST written, FIDOUSER.$$1 deleted
  Skipped,      // a file could not be opened or read; nothing changed
  WriteFailed,  // FIDOUSER.LST is incomplete; FIDOUSER.$$1 kept
};

// Sorts FIDOUSER.$$1, writes FIDOUSER.LST and deletes FIDOUSER.$$1, printing
// the progress on the console. When either file cannot be opened it says so
// and skips the step; when FIDOUSER.LST cannot be written completely it says
// so and keeps FIDOUSER.$$1.
// The sort uses up to `threads` threads; only the calling one prints. The
// count of names every hundred is printed only with `progress_lines`. The
// file is read where it lies (mapped) when it can be, else copied in; its
// lines are sorted in place, without a list of them.
ListResult build_sysop_list(std::FILE* console, std::size_t threads = 1, bool progress_lines = true);

}  // namespace grimvale::sysop
