// The pages of the listings NODELIST.PRN (wide, with sysop names and flags)
// and NODELIST.TXT (narrow). Each page begins with the list's title and page
// number and the column headings; the first page holds only the title and
// the list's ";A" notes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "grimvale/baud_rate.h"

#include "grimvale/listings.h"
#include "grimvale/outputs.h"

namespace grimvale::listing {

enum class Layout { Printed, Text };  // NODELIST.PRN, NODELIST.TXT

inline constexpr std::size_t kMaxTitle = 255;
inline constexpr std::int16_t kNoLineYet = 100;  // line count before the first listing line
inline constexpr std::int16_t kHeadingLines = 4;
inline constexpr std::int16_t kCoordinatorPageEnd = 40;
inline constexpr std::int16_t kPageEnd = 60;

struct Titles {
  std::string printed;
  std::string text;
};

// Titles from a nodelist's header line: the line up to its last ":" with
// "-- Page" in place of the rest, from its fourth character on; empty titles
// when the line has no ":". Each is cut at kMaxTitle characters.
Titles titles_from_header(std::string_view header_line);

// What a listing line shows of one nodelist line. Names as in the nodelist
// ("_" kept), the phone as published.
struct ListingLine {
  std::string_view label;
  std::int16_t number = 0;
  std::string_view name;
  std::string_view published_phone;
  std::string_view location;
  std::string_view sysop;
  BaudRate baud = 0;  // printed as it is
  std::string_view flags;
  bool coordinator = false;  // Zone, Region or Host line
};

// A file's title line with the next page number, without a page break.
void print_title(ListingState& state, TextOutput& out);
// A ";A" note (with its line end), printed only before the first listing line.
void offer_note(const ListingState& state, TextOutput& out, std::string_view text);
// One listing line, beginning a new page first where the page is full.
void add_line(ListingState& state, Layout layout, TextOutput& out, const ListingLine& line);

}  // namespace grimvale::listing
