#include "grimvale/listings.h"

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
  line.coordinator = entry.type == LineType::Zone || entry.type == LineType::Region || entry.type == LineType::Host;
  return line;
}

void write_line(ListingState& state, listing::Layout layout, const TextOutput& out, const NodeEntry& entry) {
  if (!out.is_open() || entry.redirected) return;
  listing::add_line(state, layout, out.stream(), listing_line(entry));
}

}  // namespace

void listing_header_line(Run& run, std::string_view line, bool is_private) {
  const listing::Titles titles = listing::titles_from_header(line);
  run.prn_listing.title = titles.printed;
  run.txt_listing.title = titles.text;
  if (is_private) return;
  if (run.out.prn.is_open()) listing::print_title(run.prn_listing, run.out.prn.stream());
  if (run.out.txt.is_open()) listing::print_title(run.txt_listing, run.out.txt.stream());
}

void listing_comment_line(Run& run, std::string_view text) {
  if (run.out.prn.is_open()) listing::offer_note(run.prn_listing, run.out.prn.stream(), text);
  if (run.out.txt.is_open()) listing::offer_note(run.txt_listing, run.out.txt.stream(), text);
}

void write_prn_line(Run& run, const NodeEntry& entry) {
  write_line(run.prn_listing, listing::Layout::Printed, run.out.prn, entry);
}

void write_txt_line(Run& run, const NodeEntry& entry) {
  write_line(run.txt_listing, listing::Layout::Text, run.out.txt, entry);
}

}  // namespace grimvale
