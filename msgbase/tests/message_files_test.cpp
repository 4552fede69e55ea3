/*
 * Checks how message numbers and file names are matched, and how a header is read by number. Going
 * from a name to its number and back may give another name, so MessageDirectory takes a listing
 * and maps a formed name to the file really there. read_message_header needs that listing and
 * reports failures as text on the given stream.
 */
#include "msgbase/message_files.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "msgbase_fixtures.h"

namespace {

using namespace msgbase_test;

// Digits are read up to the first other character; none gives 0, and a value above 32767 gives
// 32768, even one too big for an int.
TEST(MessageNumber, LeadingDigitsOfTheName) {
  const struct {
    const char* name;
    int number;
  } cases[] = {
      {"5.MSG", 5}, {"0005.MSG", 5}, {"12X.MSG", 12},      {"1.MSG", 1},         {"ABC.MSG", 0},
      {".MSG", 0},  {"-3.MSG", 0},   {"32767.MSG", 32767}, {"32768.MSG", 32768}, {"99999999999.MSG", 32768},
  };
  for (const auto& c : cases) EXPECT_EQ(msgbase::message_number_of(c.name), c.number) << c.name;
}

TEST(MessageNumber, FormedNames) {
  EXPECT_EQ(msgbase::reading_name(42), "42.MSG");
  EXPECT_EQ(msgbase::rewriting_name(42), "42.msg");
}

// NOTE.MSG is listed though its number is 0. A leading dot, a further extension or being a
// directory keeps a name out.
TEST(MessageDirectory, ListsOrdinaryMsgFilesOfAnyCase) {
  InSandbox here;
  for (const char* name : {"2.MSG", "5.msg", "7.Msg", "12X.MSG", "NOTE.MSG", "3.TXT", "4.MSG.BAK", ".6.MSG"})
    here.box().write(name, "x");
  here.box().mkdir("9.MSG");
  auto names = msgbase::MessageDirectory::list().names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"12X.MSG", "2.MSG", "5.msg", "7.Msg", "NOTE.MSG"}));
}

TEST(MessageDirectory, FormedNamesFindTheListedFile) {
  InSandbox here;
  // 8.mSG and 8.Msg are two files only where case counts. 'M' sorts before 'm', so 8.Msg comes
  // first in byte order.
  for (const char* name : {"2.MSG", "5.msg", "7.Msg", "8.mSG", "8.Msg"}) here.box().write(name, "x");
  const auto listed = msgbase::MessageDirectory::list();
  EXPECT_EQ(listed.file_for("2.MSG"), "2.MSG");
  EXPECT_EQ(listed.file_for("2.msg"), "2.MSG");
  EXPECT_EQ(listed.file_for("5.MSG"), "5.msg");
  EXPECT_EQ(listed.file_for("7.msg"), "7.Msg");
  EXPECT_EQ(listed.file_for("8.Msg"), "8.Msg") << "an exact match wins";
  EXPECT_EQ(listed.file_for("8.MSG"), "8.Msg") << "else the first in byte order";
  EXPECT_EQ(listed.file_for("9.MSG"), "9.MSG") << "not listed: as formed";
}

TEST(ReadMessageHeader, ReportsWhatCannotBeOpenedOrRead) {
  InSandbox here;
  here.box().write("5.msg", message_bytes("Five", 2, 3));
  // Number 7 forms the name 7.MSG, which matches no listed file, so the leading zeros put this one
  // out of reach by number.
  here.box().write("0007.MSG", message_bytes("Seven"));
  here.box().write("8.MSG", message_bytes("Eight").substr(0, 50));
  const auto listed = msgbase::MessageDirectory::list();
  Output out;
  const auto five = msgbase::read_message_header(listed, 5, out.file());
  ASSERT_TRUE(five);
  EXPECT_EQ(five->next_reply, 3);
  EXPECT_FALSE(msgbase::read_message_header(listed, 7, out.file()));
  EXPECT_FALSE(msgbase::read_message_header(listed, 8, out.file()));
  EXPECT_EQ(out.text(), "Error opening '7.MSG'\nError reading '8.MSG'\n");
}

}  // namespace
