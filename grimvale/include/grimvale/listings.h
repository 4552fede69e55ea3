// NODELIST.PRN and NODELIST.TXT, the paginated listings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// One set per listing.
struct ListingState {
  std::string title;
  std::int16_t page_count = 0;
  std::int16_t line_count = 100;  // set to 100 when the file is opened
};

// The first line of a file processed with the header flag (always called,
// whether a listing is open or not), with the file's private flag.
void listing_header_line(Run& run, std::string_view line, bool is_private);
// The text after ";A" of a comment line of a file that is not private, with
// its line end (always called).
void listing_comment_line(Run& run, std::string_view text);

// The same two steps for one listing at a time (a writer thread owns one
// listing).
void prn_header_line(Run& run, std::string_view line, bool is_private);
void txt_header_line(Run& run, std::string_view line, bool is_private);
void prn_comment_line(Run& run, std::string_view text);
void txt_comment_line(Run& run, std::string_view text);

// Writers 10 and 11, while NODELIST.PRN / NODELIST.TXT is open, for lines
// of files that are not private and entries that are not redirected.
void write_prn_line(Run& run, const NodeEntry& entry);
void write_txt_line(Run& run, const NodeEntry& entry);

}  // namespace grimvale
