/*
 * Checks that ARC archives are put in date, time and name order without loss. The fixture tests
 * build archives in memory, write them as a bundle in a sandbox directory, run the sorter there,
 * and compare its status, its console text, the level it reports and the bytes on disk. Refused or
 * interrupted sorts must leave the archive byte for byte as it was and no temporary copy behind.
 * Two further tests work on member records alone, because the way selection sort places equal keys
 * is part of the expected result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "arc_fixture.h"
#include "common/fault_seam.h"
#include "console.h"
#include "e2e/sandbox.h"
#include "tessaron/arc_members.h"
#include "tessaron/arc_sorter.h"
#include "tessaron/status.h"

namespace {

using tessaron::testing::arc_archive;
using tessaron::testing::arc_member_bytes;
using tessaron::testing::ArcMember;

// January 1991 is also the month of ArcMember's default date. A member given only a day keeps the
// default time of 10:00, so such members differ by date and name alone.
constexpr std::uint16_t day(int d) { return dos::pack_date(1991, 1, d); }
constexpr std::uint16_t at(int h) { return dos::pack_time(h, 0, 0); }

// Holds the sandbox, the level the sorter fills in and the console text of the last call to
// sort(). The level object is shared by the calls within one test, so its checks belong directly
// after the call they are about.
class ArcSorterTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  tessaron::ArcLevel level;
  std::string printed;

  // DOS_FAULT belongs to the process, not to the test. Left set, it would still be there for the
  // next test run in the same process.
  void TearDown() override {
    ::unsetenv("DOS_FAULT");
    dos::fault::reset();
  }

  // Writes the bytes as a new bundle, sorts it and keeps what was printed. With quiet set the
  // progress lines are left out but error messages still appear, which is why the damage tests can
  // compare the whole text.
  int sort(const std::string& bytes, bool wanted = true, bool quiet = true) {
    box.write("IN/BUNDLE.MO0", bytes);
    tessaron::testing::Console console;
    // The directory ends in a slash because the file name is appended to it directly. The empty
    // last value means there is no listed identity to compare the file with.
    const int result = tessaron::sort_arc_archive({box.path("IN").string() + "/", "BUNDLE.MO0", wanted, quiet, {}},
                                                  level, console.stream());
    printed = console.text();
    return result;
  }
  std::string archive() const { return box.read("IN/BUNDLE.MO0"); }
  // The sorted copy is written beside the archive, from where a rename can put it in the archive's
  // place. It must be gone after a failure as well as after a success.
  bool temp_left() const { return box.exists("IN/VEVORAMP.$$$"); }
};

// LATE is a day earlier than the others, so it goes first in spite of its later hour; NINE and TEN
// share a day and go by the hour.
TEST_F(ArcSorterTest, MembersGoInDateAndTimeOrder) {
  const ArcMember ten{"TEN.PKT", day(5), at(10), "ten o'clock"};
  const ArcMember late{"LATE.PKT", day(4), at(23), "late"};
  const ArcMember nine{"NINE.PKT", day(5), at(9), "nine"};
  ASSERT_EQ(sort(arc_archive({ten, late, nine}), true, false), tessaron::kStatusDone);
  EXPECT_EQ(archive(), arc_archive({late, nine, ten}));
  EXPECT_FALSE(temp_left());
  EXPECT_EQ(level.highest, 2);
  const std::string path = box.path("IN").string() + "/BUNDLE.MO0";
  // The printed loc is the member's offset in the unsorted archive, and len is header plus data:
  // TEN has 29 + 11 = 40 bytes, so LATE starts at 40, and its 29 + 4 = 33 bytes put NINE at 73.
  EXPECT_EQ(printed, "Searching:  " + path +
                         "\n"
                         "  Copying: LATE.PKT      - loc=40      len=33    \n"
                         "  Copying: NINE.PKT      - loc=73      len=33    \n"
                         "  Copying: TEN.PKT       - loc=0       len=40    \n");
}

TEST_F(ArcSorterTest, EqualDatesAndTimesGoByName) {
  // All four share the default date and time, so the name alone decides. The byte E4 is 228
  // unsigned and sorts last; compared as a signed char it would be -28 and come before A.
  const ArcMember b{"B.PKT"}, a{"A.PKT"}, high{"\xE4.PKT"}, c{"C.PKT"};
  ASSERT_EQ(sort(arc_archive({high, b, c, a})), tessaron::kStatusDone);
  EXPECT_EQ(archive(), arc_archive({a, b, c, high}));  // bytes compare unsigned
}

TEST_F(ArcSorterTest, TypeOneMembersHaveTheShortHeader) {
  const ArcMember old{"OLD.PKT", day(6), at(1), "old data", 1};
  const ArcMember newer{"NEW.PKT", day(2), at(1), "new"};
  // A type 1 header has no original size field, so it is 25 bytes long instead of 29.
  ASSERT_EQ(arc_member_bytes(old).size(), 25u + 8u);
  ASSERT_EQ(sort(arc_archive({old, newer}), true, false), tessaron::kStatusDone);
  EXPECT_EQ(archive(), arc_archive({newer, old}));
  EXPECT_EQ(level.highest, 2);
  EXPECT_NE(printed.find("  Copying: OLD.PKT       - loc=0       len=33    \n"), std::string::npos);
  // A type 1 member last, with less data than the 4 bytes its header lacks.
  const ArcMember tiny{"TINY.PKT", day(9), at(1), "", 1};
  // The last member is 25 bytes and the end marker 2, so only 27 bytes remain where it starts. A
  // walk that insisted on 29 bytes before looking at the type would refuse this valid archive.
  ASSERT_EQ(sort(arc_archive({newer, tiny})), tessaron::kStatusDone) << printed;
  EXPECT_EQ(level.highest, 2);
}

TEST_F(ArcSorterTest, InOrderArchiveIsLeftAsItIsWithItsTrailingBytes) {
  // The padding shows that nothing was rewritten: a sorted copy would have dropped it, as the
  // second half of the test expects.
  const std::string bytes = arc_archive({{"A.PKT", day(1)}, {"B.PKT", day(2)}}, "trailing padding");
  ASSERT_EQ(sort(bytes, true, false), tessaron::kStatusDone);
  EXPECT_EQ(archive(), bytes);
  EXPECT_NE(printed.find("Already in order, not changed.\n"), std::string::npos);
  // Sorted output ends exactly with the end marker.
  ASSERT_EQ(sort(arc_archive({{"B.PKT", day(2)}, {"A.PKT", day(1)}}, "trailing padding")), tessaron::kStatusDone);
  EXPECT_EQ(archive(), arc_archive({{"A.PKT", day(1)}, {"B.PKT", day(2)}}));
}

TEST_F(ArcSorterTest, ExtendedRecordsOrNoSortLeaveTheArchiveButAreScanned) {
  // The members are out of order, so unchanged bytes prove that the type 30 record prevented the
  // sort. That record sets the extended flag but does not count towards the highest level, which
  // stays 8.
  const std::string extended = arc_archive(
      {{"B.PKT", day(2), at(1), "x", 8}, {"DIR", day(1), at(1), "d", 30}, {"A.PKT", day(1), at(1), "y", 3}});
  ASSERT_EQ(sort(extended), tessaron::kStatusDone);
  EXPECT_EQ(archive(), extended);
  EXPECT_EQ(level.highest, 8);
  EXPECT_TRUE(level.extended);
  const std::string unsorted = arc_archive({{"B.PKT", day(2), at(1), "x", 9}, {"A.PKT", day(1)}});
  ASSERT_EQ(sort(unsorted, false), tessaron::kStatusDone);
  EXPECT_EQ(archive(), unsorted);
  EXPECT_EQ(level.highest, 9);
  EXPECT_EQ(sort("\x1A\x00", false), tessaron::kStatusFailed);  // still refused unsorted
}

// Every kind of damage: the archive is refused and stays as it was.
TEST_F(ArcSorterTest, InvalidArchivesAreRefusedUnchanged) {
  const std::string good = arc_member_bytes({"A.PKT"});
  // Overwrites bytes in place, so the member keeps its length. The offsets used are 0 for the
  // marker, 1 for the type, 15 for the stored size and 25 for the original size, both sizes being
  // four bytes with the lowest first.
  auto with = [&](std::size_t offset, std::string bytes) {
    std::string member = good;
    member.replace(offset, bytes.size(), bytes);
    return member;
  };
  // Strings that hold the end marker are built with an explicit length, since its second byte is
  // zero and would otherwise end the string. The type 0 case turns the first header into an end
  // marker, so the archive has no members, which is refused too.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"only the end marker", std::string("\x1A\x00", 2)},
      {"one byte", "\x1A"},
      {"one other byte", "x"},
      {"no end marker", good},
      {"garbage after the last member", good + "xy"},
      {"marker corrupted", with(0, "\x1B") + std::string("\x1A\x00", 2)},
      {"type 0 first", with(1, std::string(1, '\0')) + std::string("\x1A\x00", 2)},
      {"size past the end", with(15, std::string("\xFF\x00\x00\x00", 4)) + std::string("\x1A\x00", 2)},
      {"negative size", with(15, std::string("\xFE\xFF\xFF\xFF", 4)) + std::string("\x1A\x00", 2)},
      {"original smaller than compressed", with(25, std::string("\x01\x00\x00\x00", 4)) + std::string("\x1A\x00", 2)},
      {"negative original size", with(25, std::string("\x00\x00\x00\x80", 4)) + std::string("\x1A\x00", 2)},
      {"short header", good.substr(0, 20)},
      {"second member cut", good + good.substr(0, 30)},
      {"size runs into the end marker", with(15, std::string("\x06\x00\x00\x00", 4)) + std::string("\x1A\x00", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sort(c.bytes), tessaron::kStatusFailed) << c.what;
    EXPECT_EQ(printed, "Invalid header seen.\nInvalid file format, not changed.\n") << c.what;
    EXPECT_EQ(archive(), c.bytes) << c.what;
    EXPECT_FALSE(temp_left()) << c.what;
  }
}

TEST_F(ArcSorterTest, FieldsThatDoNotMatterForTheWalkAreKept) {
  // A name without its terminator, any CRC, odd dates: valid, sorted, copied byte for byte.
  std::string odd = arc_member_bytes({"ABCDEFGHIJKL", dos::pack_date(2100, 15, 31), at(31)});
  // The name field takes the 13 bytes at offsets 2 to 14. Twelve letters leave one zero at offset
  // 14, and this overwrites it.
  odd[14] = 'M';
  odd[24] = '\x77';
  const std::string plain = arc_member_bytes({"A.PKT", day(1)});
  ASSERT_EQ(sort(odd + plain + std::string("\x1A\x00", 2)), tessaron::kStatusDone) << printed;
  EXPECT_EQ(archive(), plain + odd + std::string("\x1A\x00", 2));
}

// Random damage anywhere in an archive: never a crash; a refused archive is
// unchanged, and an accepted one keeps exactly its members' bytes.
TEST_F(ArcSorterTest, RandomDamageIsRefusedOrSortedWhole) {
  // The mix includes a type 1 member, so that damage also meets the short header and can turn one
  // header length into the other.
  const std::vector<ArcMember> members{{"C.PKT", day(3), at(1), "third", 8},
                                       {"A.PKT", day(1), at(2), "first one", 1},
                                       {"B.PKT", day(2), at(3), std::string(40, 'b'), 2}};
  const std::string clean = arc_archive(members);
  // The fixed seed makes the rounds repeat exactly, so a round number in a failure message
  // identifies the same damaged bytes on the next run.
  std::uint32_t seed = 2024;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int refused = 0, accepted = 0;
  for (int round = 0; round < 600; ++round) {
    std::string bytes = clean;
    const int hits = 1 + static_cast<int>(next() % 4);
    for (int h = 0; h < hits; ++h) bytes[next() % bytes.size()] = static_cast<char>(next() >> 24);
    // About one round in five also cuts the archive, to anything from zero bytes to one less than
    // its length.
    if (next() % 5 == 0) bytes.resize(next() % bytes.size());
    const int result = sort(bytes);
    ASSERT_TRUE(result == tessaron::kStatusDone || result == tessaron::kStatusFailed) << round;
    ASSERT_FALSE(temp_left()) << round;
    const std::string after = archive();
    if (result == tessaron::kStatusFailed) {
      ++refused;
      EXPECT_EQ(after, bytes) << round;
    } else {
      ++accepted;
      // An accepted archive can also be unchanged, when its members are in order or an extended
      // record keeps it from being sorted.
      if (after == bytes) continue;
      // Sorted: the members' bytes in another order, without what followed the end marker.
      ASSERT_LE(after.size(), bytes.size()) << round;
      // Members and end marker fill the front of the input without gaps, so a prefix as long as
      // the output must hold the same bytes. Sorting both strings compares them regardless of
      // member order.
      std::string sorted_copy = after, original = bytes.substr(0, after.size());
      std::sort(sorted_copy.begin(), sorted_copy.end());
      std::sort(original.begin(), original.end());
      EXPECT_EQ(sorted_copy, original) << round;
    }
  }
  // Without these two checks the loop could pass while one of its branches was never reached.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);
}

TEST_F(ArcSorterTest, UnopenableArchive) {
  tessaron::testing::Console console;
  EXPECT_EQ(
      tessaron::sort_arc_archive({box.root().string() + "/", "MISSING.MO0", true, true, {}}, level, console.stream()),
      tessaron::kStatusFailed);
  EXPECT_EQ(console.text(), "Can't open " + box.root().string() + "/MISSING.MO0.\n");
  EXPECT_EQ(level.highest, 0);
}

TEST_F(ArcSorterTest, AnExistingTemporaryFileIsNeverReplaced) {
  // The lower-case name must block the sorter's upper-case one, since DOS names do not differ by
  // case.
  box.write("IN/vevoramp.$$$", "sorted members of an earlier archive");
  const std::string bytes = arc_archive({{"B.PKT", day(2)}, {"A.PKT", day(1)}});
  EXPECT_EQ(sort(bytes), tessaron::kStatusFailed);
  EXPECT_EQ(printed, "Can't create: " + box.path("IN").string() + "/VEVORAMP.$$$\n");
  EXPECT_EQ(archive(), bytes);
  EXPECT_EQ(box.read("IN/vevoramp.$$$"), "sorted members of an earlier archive");
}

// The file changes of a sort of three small members: four writes (three
// members and the end marker), then the rename that replaces the archive.
TEST_F(ArcSorterTest, FailedFileChangesLoseNothing) {
  const std::vector<ArcMember> members{{"C.PKT", day(3)}, {"A.PKT", day(1)}, {"B.PKT", day(2)}};
  const std::string original = arc_archive(members);
  const std::string sorted = arc_archive({members[1], members[2], members[0]});
  // Counted against those changes, 2 is the second member, 4 the end marker and 5 the rename.
  // EACCES is the 13 in the last message, and after that failure too the copy is expected to be
  // gone.
  struct Case {
    const char* fault;
    int result;
    const char* message;
  } cases[] = {
      {"fail:2:ENOSPC", tessaron::kStatusSortFailed, "Write error.\n"},
      {"fail:4:EIO", tessaron::kStatusSortFailed, "Write error.\n"},
      {"fail:5:EACCES", tessaron::kStatusSortedDataInTemp, "Rename error: 13, original left unsorted.\n"},
  };
  for (const auto& c : cases) {
    ::setenv("DOS_FAULT", c.fault, 1);
    dos::fault::reset();
    box.write("IN/BUNDLE.MO0", original);
    tessaron::testing::Console console;
    const int result = tessaron::sort_arc_archive({box.path("IN").string() + "/", "BUNDLE.MO0", true, true, {}}, level,
                                                  console.stream());
    EXPECT_EQ(result, c.result) << c.fault;
    EXPECT_EQ(console.text(), c.message) << c.fault;
    EXPECT_EQ(archive(), original) << c.fault;
    EXPECT_FALSE(temp_left()) << c.fault;
  }
  ::unsetenv("DOS_FAULT");
  dos::fault::reset();
  // The same archive without a fault does get sorted, so the failures above came from the faults
  // and not from the input.
  box.write("IN/BUNDLE.MO0", original);
  tessaron::testing::Console console;
  EXPECT_EQ(tessaron::sort_arc_archive({box.path("IN").string() + "/", "BUNDLE.MO0", true, true, {}}, level,
                                       console.stream()),
            tessaron::kStatusDone);
  EXPECT_EQ(archive(), sorted);
}

// The sorted archive replaces the original with its mode and modification
// time, and the identity the sort reports is the new file's.
TEST_F(ArcSorterTest, TheSortedArchiveKeepsModeAndModificationTime) {
  namespace fs = std::filesystem;
  const fs::path path = box.write("IN/BUNDLE.MO0", arc_archive({{"B.PKT", day(2)}, {"A.PKT", day(1)}}));
  fs::permissions(path, fs::perms(0640));
  // Thirty hours back is far from the time of the test, so a new file that merely got the current
  // time cannot pass.
  const auto stamp = fs::last_write_time(path) - std::chrono::hours(30);
  fs::last_write_time(path, stamp);
  tessaron::testing::Console console;
  ASSERT_EQ(tessaron::sort_arc_archive({box.path("IN").string() + "/", "BUNDLE.MO0", true, true, {}}, level,
                                       console.stream()),
            tessaron::kStatusDone);
  EXPECT_EQ(archive(), arc_archive({{"A.PKT", day(1)}, {"B.PKT", day(2)}}));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::last_write_time(path), stamp);
  // The replacement is a different file from the one listed. unpack_archive goes on with the
  // identity reported after a sort; with the old one, its check after unpacking would take the
  // bundle for changed.
  EXPECT_EQ(level.sorted, tessaron::identity_of(path.string()));
}

// A bundle that is not the file listed (a sender appended to it) is neither
// sorted nor replaced.
TEST_F(ArcSorterTest, AnArchiveThatChangedIsNotReplaced) {
  const std::string bytes = arc_archive({{"B.PKT", day(2)}, {"A.PKT", day(1)}});
  const auto path = box.write("IN/BUNDLE.MO0", bytes);
  auto listed = tessaron::identity_of(path.string());
  ASSERT_TRUE(listed);
  // One byte less than the file now has, as if a byte had been appended after the listing.
  listed->size -= 1;
  tessaron::testing::Console console;
  EXPECT_EQ(tessaron::sort_arc_archive({box.path("IN").string() + "/", "BUNDLE.MO0", true, true, listed}, level,
                                       console.stream()),
            tessaron::kStatusFailed);
  // The status is the same as for a damaged archive, so this flag is what tells the two apart: a
  // changed bundle waits for the next run, while an invalid one is set aside.
  EXPECT_TRUE(level.changed);
  EXPECT_EQ(archive(), bytes);
  EXPECT_FALSE(temp_left());
}

TEST(ArcMemberOrder, SelectionDecidesWhereEqualKeysGo) {
  // Two members of the same name, date and time: selection exchanges, so
  // their order is the one the exchange gives, not the order they came in.
  using tessaron::arc::MemberRecord;
  std::vector<MemberRecord> members{{0, 0, 2, 0, "X", 2}, {1, 0, 2, 0, "X", 2}, {2, 0, 1, 0, "A", 2}};
  EXPECT_TRUE(tessaron::arc::sort_members(members));
  std::vector<std::int64_t> positions;
  for (const auto& m : members) positions.push_back(m.position);
  // Record 2 has the smallest key and changes places with record 0, giving 2, 1, 0. Records 1 and
  // 0 are equal, so no further exchange follows. A stable sort would give 2, 0, 1.
  EXPECT_EQ(positions, (std::vector<std::int64_t>{2, 1, 0}));
  // The result tells whether anything was exchanged, so a second call on the sorted table returns
  // false.
  EXPECT_FALSE(tessaron::arc::sort_members(members));
}

TEST(ArcMemberOrder, MatchesAPlainSelectionSortOnManyTables) {
  using tessaron::arc::MemberRecord;
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int table = 0; table < 200; ++table) {
    // Tables have 1 to 40 members but only 3 * 3 * 2 = 18 different keys, so ties are frequent and
    // any table of more than 18 must contain some.
    std::vector<MemberRecord> members(1 + next() % 40);
    for (std::size_t i = 0; i < members.size(); ++i)
      members[i] = {static_cast<std::int64_t>(i),
                    0,
                    static_cast<std::uint16_t>(next() % 3),
                    static_cast<std::uint16_t>(next() % 3),
                    std::string(1, static_cast<char>('A' + next() % 2)),
                    2};
    std::vector<MemberRecord> expected = members;
    bool exchanged = false;
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
      std::size_t smallest = i;
      // A later member replaces the smallest only if it goes strictly before it, so the first of
      // several equal keys is the one chosen.
      for (std::size_t j = i + 1; j < expected.size(); ++j)
        if (tessaron::arc::goes_before(expected[j], expected[smallest])) smallest = j;
      if (smallest != i) {
        std::swap(expected[i], expected[smallest]);
        exchanged = true;
      }
    }
    EXPECT_EQ(tessaron::arc::sort_members(members), exchanged);
    // Each position started as the member's index, so it identifies the member even among equal
    // keys. Comparing keys alone would not notice ties placed differently.
    for (std::size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i].position, expected[i].position);
  }
}

}  // namespace
