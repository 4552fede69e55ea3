#include "grimvale/listing_pages.h"

#include "grimvale/line_builder.h"

namespace grimvale::listing {

namespace {

std::string cut_title(std::string text) {
  if (text.size() > kMaxTitle) text.resize(kMaxTitle);
  return text;
}

void begin_page(ListingState& state, Layout layout, TextOutput& out) {
  if (state.page_count != 0) out.write("\f\n");
  ++state.page_count;
  out.print("%s %d\n", state.title.c_str(), state.page_count);
  if (layout == Layout::Printed) {
    out.write(
        "Type       Node Board's Name         Phone Number         City                      Sysop's Name         Baud "
        "Flags\n");
    out.write(
        "====       ==== ============         ============         ====                      ============         ==== "
        "=====\n\n");
  } else {
    out.write("Type       Node Board's Name         Phone Number      City                Baud\n");
    out.write("====       ==== ============         ============      ====                ====\n");
  }
}

}  // namespace

Titles titles_from_header(std::string_view header_line) {
  const std::size_t colon = header_line.rfind(':');
  if (colon == std::string_view::npos) return {};
  const std::string shortened = std::string(header_line.substr(0, colon)) + "-- Page";
  const std::string tail = shortened.substr(3);  // "-- Page" makes it longer than 3
  return {cut_title("Bulletin Board Listing from " + tail), cut_title(tail)};
}

void print_title(ListingState& state, TextOutput& out) {
  ++state.page_count;
  out.print("%s %d\n\n", state.title.c_str(), state.page_count);
}

void offer_note(const ListingState& state, TextOutput& out, std::string_view text) {
  if (state.line_count == kNoLineYet) out.write(text);
}

void add_line(ListingState& state, Layout layout, TextOutput& out, const ListingLine& line) {
  ++state.line_count;
  if (line.coordinator && state.line_count >= kCoordinatorPageEnd) {
    begin_page(state, layout, out);
    state.line_count = kHeadingLines;
  }
  if (state.line_count >= kPageEnd) {
    begin_page(state, layout, out);
    state.line_count = kHeadingLines;
  }
  // NODELIST.PRN: "%-10.10s %4d %-20.20s %-20.20s %-25.25s %-20.20s %4d %-20.20s\n"
  // NODELIST.TXT: "%-10.10s %4d %-20.20s %-17.17s %-19.19s %4d\n"
  const bool printed = layout == Layout::Printed;
  LineBuilder text;
  text.left_cut(line.label, 10).character(' ').number(line.number, 4).character(' ');
  text.left_cut(line.name, 20).character(' ');
  text.left_cut(line.published_phone, printed ? 20 : 17).character(' ');
  text.left_cut(line.location, printed ? 25 : 19).character(' ');
  if (printed) text.left_cut(line.sysop, 20).character(' ');
  text.number(line.baud, 4);
  if (printed) text.character(' ').left_cut(line.flags, 20);
  text.character('\n');
  out.write_line(text.view());
}

}  // namespace grimvale::listing
