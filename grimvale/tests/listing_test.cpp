// The listing pages: titles, notes, page breaks and line layouts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_capture.h"
#include "grimvale/listing_pages.h"

namespace grimvale::listing {
namespace {

// What the listing writes, collected: an output that writes through a
// captured stream, LF unchanged.
struct Capture {
  // Must stay ahead of output: members are built in the order they are declared, and output takes
  // its stream from console.
  grimvale::testing::ConsoleCapture console;
  TextOutput output{console.stream()};
  TextOutput& stream() { return output; }
  std::string text() { return console.text(); }
};

// The printed heading ends in a blank line and the text heading does not, yet the tests below
// expect the first listing line of a page to leave line_count at 4 in both layouts.
const char* const kPrnHeading =
    "Type       Node Board's Name         Phone Number         City                      Sysop's Name         Baud "
    "Flags\n"
    "====       ==== ============         ============         ====                      ============         ==== "
    "=====\n\n";
const char* const kTxtHeading =
    "Type       Node Board's Name         Phone Number      City                Baud\n"
    "====       ==== ============         ============      ====                ====\n";

// A line with no label and no coordinator mark, so it moves to a new page only when the current
// one is full. Its fields are shorter than their columns and show the padding.
ListingLine node(std::int16_t number) {
  ListingLine l;
  l.number = number;
  l.name = "Board";
  l.published_phone = "1-555-555-0100";
  l.location = "City";
  l.sysop = "Jo_Sysop";
  l.baud = 2400;
  l.flags = "CM";
  return l;
}

// The label is what gets printed, and pages_of_lines() looks for it; the coordinator mark is a
// separate field and is set along with it.
ListingLine host(std::int16_t number) {
  ListingLine l = node(number);
  l.label = "HOST ";
  l.coordinator = true;
  return l;
}

TEST(ListingTitles, FromTheHeaderLine) {
  const Titles t = titles_from_header(";A FidoNet Nodelist for Friday, March 2, 1990 -- Day number 061 : 12345\n");
  EXPECT_EQ(t.printed,
            "Bulletin Board Listing from FidoNet Nodelist for Friday, March 2, 1990 -- Day number 061 -- Page");
  // 28 is the length of "Bulletin Board Listing from ", so the text title is the printed one
  // without that start.
  EXPECT_EQ(t.text, t.printed.substr(28));
}

// With two colons the text up to the last one is kept, so "Net: list" survives and 999 goes. For
// ":" alone the result is what "-- Page" leaves without its first three characters. Without a
// colon both titles are empty.
TEST(ListingTitles, LastColonCountsAndNoColonGivesEmptyTitles) {
  EXPECT_EQ(titles_from_header(";A Net: list: 999\n").text, "Net: list-- Page");
  EXPECT_EQ(titles_from_header(":").text, "Page");
  const Titles none = titles_from_header(";A A list without a CRC\n");
  EXPECT_EQ(none.printed, "");
  EXPECT_EQ(none.text, "");
}

// The text title is 240 + 8 = 248 characters and fits. The printed one would be 28 + 248 = 276 and
// is cut to 255, so here it is no longer the text title with a longer start: each is cut by
// itself.
TEST(ListingTitles, CutAt255Characters) {
  const std::string line = ";A " + std::string(240, 'x') + " : 1";
  const Titles t = titles_from_header(line);
  EXPECT_EQ(t.printed.size(), kMaxTitle);
  EXPECT_EQ(t.text, std::string(240, 'x') + " -- Page");  // under the limit: kept whole
  EXPECT_EQ(t.printed.substr(0, 28), "Bulletin Board Listing from ");
}

// Notes are taken only while no listing line has been written. The first add_line() closes page 1
// with a form feed and puts title and heading on page 2, after which the third note is dropped.
TEST(ListingPages, TitleNotesThenFirstListingLineOnPageTwo) {
  Capture out;
  ListingState s;
  s.title = "Title -- Page";
  print_title(s, out.stream());
  offer_note(s, out.stream(), " Note one\n");
  offer_note(s, out.stream(), " Note two\n");
  add_line(s, Layout::Text, out.stream(), host(132));
  offer_note(s, out.stream(), " Too late\n");
  EXPECT_EQ(out.text(), std::string("Title -- Page 1\n\n Note one\n Note two\n\f\nTitle -- Page 2\n") + kTxtHeading +
                            "HOST        132 Board                1-555-555-0100    City                2400\n");
  EXPECT_EQ(s.page_count, 2);
  EXPECT_EQ(s.line_count, 4);
}

// The page number follows the title and one blank, so an empty title leaves " 1" and " 2" as the
// title lines.
TEST(ListingPages, EmptyTitleStartsPagesWithABlank) {
  Capture out;
  ListingState s;
  print_title(s, out.stream());
  add_line(s, Layout::Printed, out.stream(), node(5));
  EXPECT_EQ(out.text(), std::string(" 1\n\n\f\n 2\n") + kPrnHeading +
                            "              5 Board                1-555-555-0100       City                      "
                            "Jo_Sysop             2400 CM                  \n");
}

TEST(ListingPages, FieldsAreCutToTheirColumns) {
  Capture out;
  ListingState s;
  // A count between the first line of a page and its last keeps add_line() from writing a title
  // and heading, so the output is the listing lines alone.
  s.line_count = 10;  // mid-page
  ListingLine l;
  l.label = "IGATE_LONG_LABEL";
  // Texts are cut to their columns but numbers are not: -32768 takes six places in a column of
  // four and pushes the rest of the line to the right.
  l.number = -32768;
  l.name = "A board name well over twenty";
  l.published_phone = "1-555-555-0100-extension-9";
  l.location = "A location longer than twenty-five";
  l.sysop = "A sysop name over twenty";
  l.baud = 32767;
  l.flags = "CM,XA,V32B,V42B,MNP,V32T";
  add_line(s, Layout::Printed, out.stream(), l);
  add_line(s, Layout::Text, out.stream(), l);
  EXPECT_EQ(
      out.text(),
      "IGATE_LONG -32768 A board name well ov 1-555-555-0100-exten A location longer than tw A sysop name over tw "
      "32767 CM,XA,V32B,V42B,MNP,\n"
      "IGATE_LONG -32768 A board name well ov 1-555-555-0100-ex A location longer t 32767\n");
}

// Lines of both layouts as printf gives them, for texts shorter than, as
// wide as and wider than their columns and numbers on both sides of four
// characters (lines whose numbers fit are laid out at fixed columns).
TEST(ListingPages, LinesAsPrintfGivesThem) {
  const auto text_of = [](std::size_t size, char c) { return std::string(size, c); };
  // 9999 and -999 fill four places exactly, while 10000 and -1000 need five and widen the line.
  const std::int16_t numbers[] = {0, 7, 9999, 10000, -999, -1000, 32767, -32768};
  const BaudRate bauds[] = {0, 300, 9600, 9999, 10000, 33600, -999, -1000};
  for (const std::size_t shift : {0u, 1u, 2u, 5u, 9u, 30u}) {
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
      // The lengths move around the column widths with shift. Shift 5 gives a phone of 20, which
      // fits the printed column of 20 and is cut to 17 in the text layout; shift 30 gives a label
      // of 12, cut to 10.
      const std::string label = text_of((shift * 3) % 13, 'L');
      const std::string name = text_of(18 + shift % 4, 'n');
      const std::string phone = text_of(15 + shift % 7, 'p');
      const std::string location = text_of(17 + shift % 10, 'c');
      const std::string sysop = text_of(19 + shift % 3, 's');
      const std::string flags = text_of(shift % 2 == 0 ? 20 + shift : 19, 'f');
      ListingLine l;
      l.label = label;
      l.number = numbers[i];
      l.name = name;
      l.published_phone = phone;
      l.location = location;
      l.sysop = sysop;
      // Adding shift pairs each number with another baud rate in each round: number 0 meets 0 at
      // shift 0 and 300 at shift 1, so wide and narrow values are mixed.
      l.baud = bauds[(i + shift) % std::size(bauds)];
      l.flags = flags;
      Capture out;
      ListingState s;
      s.line_count = 10;  // mid-page
      add_line(s, Layout::Printed, out.stream(), l);
      add_line(s, Layout::Text, out.stream(), l);
      char expected[512];
      const int printed =
          std::snprintf(expected, sizeof expected, "%-10.10s %4d %-20.20s %-20.20s %-25.25s %-20.20s %4d %-20.20s\n",
                        label.c_str(), l.number, name.c_str(), phone.c_str(), location.c_str(), sysop.c_str(),
                        static_cast<int>(l.baud), flags.c_str());
      // snprintf returned the length without the closing zero, so the second line starts on that
      // zero and the two join into one text.
      std::snprintf(expected + printed, sizeof expected - static_cast<std::size_t>(printed),
                    "%-10.10s %4d %-20.20s %-17.17s %-19.19s %4d\n", label.c_str(), l.number, name.c_str(),
                    phone.c_str(), location.c_str(), static_cast<int>(l.baud));
      EXPECT_EQ(out.text(), expected) << "shift " << shift << ", number " << l.number << ", baud " << l.baud;
    }
  }
}

// The page number of each listing line, from the page titles in the output.
std::vector<int> pages_of_lines(const std::string& text) {
  // A title such as "T 2" sets the page for the lines after it. The blank after T keeps the
  // heading's "Type" from being taken for a title, and an unlabelled line is known by its blank
  // label column. Each line must end in LF, since the step to the next one is end + 1.
  std::vector<int> pages;
  int page = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("T ", 0) == 0) page = std::stoi(line.substr(2));
    else if (line.rfind("HOST", 0) == 0 || line.rfind("     ", 0) == 0) pages.push_back(page);
  }
  return pages;
}

TEST(ListingPages, OrdinaryLinesFillFiftySixPerPage) {
  Capture out;
  ListingState s;
  s.title = "T";
  print_title(s, out.stream());
  for (int i = 1; i <= 120; ++i) add_line(s, Layout::Text, out.stream(), node(static_cast<std::int16_t>(i)));
  const std::vector<int> pages = pages_of_lines(out.text());
  // Stops the test on a wrong count, before the fixed indexes below could reach past the end.
  ASSERT_EQ(pages.size(), 120u);
  // Page 1 holds the title alone. Pages 2 and 3 take 56 lines each, indexes 0 to 55 and 56 to 111,
  // and the last 8 go to page 4.
  EXPECT_EQ(pages[0], 2);
  EXPECT_EQ(pages[55], 2);
  EXPECT_EQ(pages[56], 3);
  EXPECT_EQ(pages[111], 3);
  EXPECT_EQ(pages[112], 4);
}

TEST(ListingPages, CoordinatorLineStartsANewPageFromLineForty) {
  Capture out;
  ListingState s;
  s.title = "T";
  print_title(s, out.stream());
  // Page 2: 35 nodes (line counts 4..38), a host at 39 stays, the next host at 40 moves on.
  for (int i = 1; i <= 35; ++i) add_line(s, Layout::Printed, out.stream(), node(static_cast<std::int16_t>(i)));
  add_line(s, Layout::Printed, out.stream(), host(100));
  EXPECT_EQ(s.line_count, 39);
  add_line(s, Layout::Printed, out.stream(), host(101));
  // The host that moved is the first line of page 3, so the count is back at the value of a page's
  // first line.
  EXPECT_EQ(s.line_count, 4);
  const std::vector<int> pages = pages_of_lines(out.text());
  ASSERT_EQ(pages.size(), 37u);
  EXPECT_EQ(pages[35], 2);
  EXPECT_EQ(pages[36], 3);
}

TEST(ListingPages, AddedListTitleInMidPageWithoutFormFeed) {
  Capture out;
  ListingState s;
  s.title = "T";
  print_title(s, out.stream());
  add_line(s, Layout::Text, out.stream(), node(1));
  // The second title is printed where the page stands: it takes page number 3, but no form feed or
  // heading comes with it, and the next line follows after one blank line.
  s.title = "U";
  print_title(s, out.stream());
  add_line(s, Layout::Text, out.stream(), node(2));
  const std::string text = out.text();
  // The 14 blanks are the empty label column of 10, the blank after it and three blanks before the
  // 2 in its column of four.
  EXPECT_NE(text.find("1 Board                1-555-555-0100    City                2400\nU 3\n\n" +
                      std::string(14, ' ') + "2 Board"),
            std::string::npos)
      << text;
  EXPECT_EQ(s.page_count, 3);
  EXPECT_EQ(s.line_count, 5) << "the title line is not counted";
}

}  // namespace
}  // namespace grimvale::listing
