/*
 * Feeds the two listings, one printed and one plain text, from the same entries, headers and
 * comments. Each has its own paging state and output, and its functions touch only those, so
 * either can run without the other. A header should come before the entries, since it sets the
 * title that later page headings repeat.
 */
#include "grimvale/listings.h"

#include <utility>

#include "grimvale/listing_pages.h"
#include "grimvale/run.h"

namespace grimvale {

namespace {

listing::ListingLine listing_line(const NodeEntry& entry) {
  listing::ListingLine line;
  line.label = entry.label;
  line.number = entry.number;
  line.name = entry.system_name;
  line.published_phone = entry.published_phone;
  line.location = entry.location;
  line.sysop = entry.sysop_name;
  line.baud = entry.baud;
  line.flags = entry.flags;
  // Coordinator lines start a new page sooner than others; a Hub does not count as one here.
  line.coordinator = entry.type == LineType::Zone || entry.type == LineType::Region || entry.type == LineType::Host;
  return line;
}

void write_line(ListingState& state, listing::Layout layout, TextOutput& out, const NodeEntry& entry) {
  // A redirected entry carries its coordinator's phone, flags and baud rate, so it is left out,
  // and leaves the line count alone.
  if (!out.is_open() || entry.redirected) return;
  listing::add_line(state, layout, out, listing_line(entry));
}

void header_line(ListingState& state, TextOutput& out, std::string title, bool is_private) {
  // The title is kept even when nothing is printed now, because add_line needs it for each new
  // page.
  state.title = std::move(title);
  if (!is_private && out.is_open()) listing::print_title(state, out);
}

void comment_line(const ListingState& state, TextOutput& out, std::string_view text) {
  // Notes get through only until the first entry is added, which moves the line count on.
  if (out.is_open()) listing::offer_note(state, out, text);
}

}  // namespace

void listing_header_line(Run& run, std::string_view line, bool is_private) {
  prn_header_line(run, line, is_private);
  txt_header_line(run, line, is_private);
}

void prn_header_line(Run& run, std::string_view line, bool is_private) {
  header_line(run.prn_listing, run.out.prn, listing::titles_from_header(line).printed, is_private);
}

void txt_header_line(Run& run, std::string_view line, bool is_private) {
  header_line(run.txt_listing, run.out.txt, listing::titles_from_header(line).text, is_private);
}

void listing_comment_line(Run& run, std::string_view text) {
  prn_comment_line(run, text);
  txt_comment_line(run, text);
}

void prn_comment_line(Run& run, std::string_view text) { comment_line(run.prn_listing, run.out.prn, text); }
void txt_comment_line(Run& run, std::string_view text) { comment_line(run.txt_listing, run.out.txt, text); }

void write_prn_line(Run& run, const NodeEntry& entry) {
  write_line(run.prn_listing, listing::Layout::Printed, run.out.prn, entry);
}

void write_txt_line(Run& run, const NodeEntry& entry) {
  write_line(run.txt_listing, listing::Layout::Text, run.out.txt, entry);
}

}  // namespace grimvale
