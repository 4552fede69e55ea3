#include "grimvale/listing_pages.h"

#include <algorithm>
#include <cstring>

#include "grimvale/line_builder.h"
#include "grimvale/short_copy.h"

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

// Where a text or number of a listing line stands, and how wide it is.
struct Column {
  std::size_t at;
  std::size_t width;
};

// The columns of the layouts, for lines whose node number and baud rate fit
// their four characters (every other column is a cut text of fixed width).
struct FixedColumns {
  Column label, number, name, phone, location, sysop, baud, flags;
  std::size_t size;  // without the LF
};
constexpr FixedColumns kPrintedColumns{{0, 10},  {11, 4},  {16, 20},  {37, 20}, {58, 25},
                                       {84, 20}, {105, 4}, {110, 20}, 130};
constexpr FixedColumns kTextColumns{{0, 10}, {11, 4}, {16, 20}, {37, 17}, {55, 19}, {0, 0}, {75, 4}, {0, 0}, 79};

bool fits_four(long value) { return value >= -999 && value <= 9999; }

// The line laid out at its fixed columns, as the formats in add_line give
// it, with its LF; its size.
template <bool kPrinted>
std::size_t set_fixed_line(char* out, const ListingLine& line) {
  constexpr FixedColumns kColumns = kPrinted ? kPrintedColumns : kTextColumns;
  const auto set_text = [out](Column column, std::string_view text) {
    copy_short(out + column.at, text.data(), std::min(text.size(), column.width));
  };
  std::memset(out, ' ', kColumns.size);
  set_text(kColumns.label, line.label);
  digits_before(out + kColumns.number.at + kColumns.number.width, line.number);
  set_text(kColumns.name, line.name);
  set_text(kColumns.phone, line.published_phone);
  set_text(kColumns.location, line.location);
  if constexpr (kPrinted) set_text(kColumns.sysop, line.sysop);
  digits_before(out + kColumns.baud.at + kColumns.baud.width, line.baud);
  if constexpr (kPrinted) set_text(kColumns.flags, line.flags);
  out[kColumns.size] = '\n';
  return kColumns.size + 1;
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
  if (fits_four(line.number) && fits_four(line.baud)) {
    char fixed[kPrintedColumns.size + 1];
    const std::size_t size = printed ? set_fixed_line<true>(fixed, line) : set_fixed_line<false>(fixed, line);
    out.write_line(std::string_view(fixed, size));
    return;
  }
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
