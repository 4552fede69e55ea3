/*
 * Checks the code that changes last-read pointers stored in files. Decoders and encoders are tried
 * on bytes in memory; the update functions run on sandbox files with a callback that gets the
 * decoded pointers, and the files are compared afterwards. What leads to a write differs: the
 * block functions go by the callback's answer, update_user_bbs writes back without asking, and
 * update_user_dat picks records whose pointer is above zero. Change counts and forced failures
 * come from one shared fault seam, so a plan's lifetime decides which calls it covers.
 */
#include "msgbase/lastread_files.h"

#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/fault_seam.h"
#include "msgbase_fixtures.h"

namespace {

using namespace msgbase_test;

// One seed gives the same bytes on every run, so a failure can be repeated. Only the low eight
// bits of each random number are kept.
std::string random_text(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// The casts to unsigned bytes stop a value such as 0xFB from spreading its sign over the high
// byte. FB FF gives 0xFFFB, which the outer cast turns into -5. Both at and at + 1 must lie inside
// the string.
int word_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1])
                                                                              << 8);
}

// Counts the file changes made while it lives (DOS_FAULT unset).
class ChangeCount {
 public:
  ChangeCount() : plan_(nullptr) {}
  // The count belongs to the fault seam, not to this object, and starts again when another
  // ChangeCount is made, so read the older one first.
  long changes() const { return dos::fault::changes_counted(); }

 private:
  FaultPlan plan_;
};

// Adds `step` to every pointer; says something changed when step is not 0.
msgbase::BlockUpdate add(int step, std::vector<std::size_t>* counts = nullptr) {
  return [step, counts](msgbase::PointerBlock& block) {
    if (counts != nullptr) counts->push_back(block.count);
    for (std::size_t i = 0; i < block.count; ++i)
      block.pointers[i] = static_cast<std::int16_t>(block.pointers[i] + step);
    // The answer decides whether the block is written, so a step of 0 can visit the pointers
    // without touching the file.
    return step != 0;
  };
}

// Seven bytes make three pointers and one byte left over. The encoder writes only the first six
// bytes, so out has to start as a copy of the old bytes for 0x7F to survive.
TEST(PointerBlock, LittleEndianWordsAndAnOddByteThatIsNoPointer) {
  std::string bytes = msgbase_test::le_words({8, -1, 0x1234}) + "\x7F";
  const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  msgbase::PointerBlock block = msgbase::decode_pointer_block(span);
  ASSERT_EQ(block.count, 3u);
  EXPECT_EQ(block.pointers[0], 8);
  EXPECT_EQ(block.pointers[1], -1);
  EXPECT_EQ(block.pointers[2], 0x1234);
  block.pointers[1] = 300;
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  msgbase::encode_pointer_block(block, out);
  EXPECT_EQ(std::string(out.begin(), out.end()), msgbase_test::le_words({8, 300, 0x1234}) + "\x7F");
}

// Ten pairs of two words start at byte 72: pair 3 has its area at 84 and its pointer at 86, and
// the last pair ends before byte 112. Random filler lets the comparison show a byte that the
// record fails to carry.
TEST(UserBbsRecord, PairsSitAtTheirOffsetsAndEveryOtherByteComesBack) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    const std::string text = random_text(msgbase::kUserBbsRecordSize, seed);
    msgbase::UserBbsBytes bytes{};
    std::copy(text.begin(), text.end(), bytes.begin());
    const msgbase::UserBbsRecord record = msgbase::decode_user_bbs(bytes);
    for (std::size_t j = 0; j < 10; ++j) {
      EXPECT_EQ(record.pairs[j].area, word_at(text, 72 + 4 * j));
      EXPECT_EQ(record.pairs[j].lastread, word_at(text, 74 + 4 * j));
    }
    EXPECT_EQ(msgbase::encode_user_bbs(record), bytes) << "seed " << seed;
  }
}

// Area n has its pointer at 256 + 2 * n, so area 383 takes bytes 1022 and 1023, the last two of
// the record. Area 5 takes 266 and 267 and so needs at least 268 bytes.
TEST(UserDatRecord, AreaPointersFromOffset256AndAreasThatDoNotFit) {
  const std::string text = random_text(msgbase::kUserDatRecordSize, 5);
  msgbase::UserDatBytes bytes{};
  std::copy(text.begin(), text.end(), bytes.begin());
  const msgbase::UserDatRecord record = msgbase::decode_user_dat(bytes);
  EXPECT_EQ(record.lastread[0], word_at(text, 256));
  EXPECT_EQ(record.lastread[12], word_at(text, 280));
  EXPECT_EQ(record.lastread[383], word_at(text, 1022));
  EXPECT_EQ(msgbase::encode_user_dat(record), bytes);

  EXPECT_TRUE(msgbase::user_dat_holds_area(383, 1024));
  EXPECT_FALSE(msgbase::user_dat_holds_area(384, 1024)) << "its pointer would lie beyond the record";
  EXPECT_FALSE(msgbase::user_dat_holds_area(-1, 1024));
  EXPECT_TRUE(msgbase::user_dat_holds_area(5, 268));
  EXPECT_FALSE(msgbase::user_dat_holds_area(5, 267)) << "a partial record ending inside the pointer";
}

// The callback gets at most the 16 words in the first 32 bytes. A file of 33 bytes keeps its last
// byte, one of 40 bytes keeps its last four words, and a single byte still leads to a call, with
// no pointers in the block.
TEST(SysopPointerFile, OnlyTheFirst32BytesAndOnlyWhenChanged) {
  InSandbox here;
  struct Case {
    const char* name;
    std::string bytes;
    msgbase::PointerFileStatus status;
    std::size_t pointers;
  };
  const std::string forty =
      msgbase_test::le_words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  const Case cases[] = {
      {"LASTREA0", "", msgbase::PointerFileStatus::kEmpty, 0},
      {"LASTREA1", "\x05", msgbase::PointerFileStatus::kDone, 0},
      {"LASTREA2", forty.substr(0, 33), msgbase::PointerFileStatus::kDone, 16},
      {"LASTREA3", forty, msgbase::PointerFileStatus::kDone, 16},
      {"LASTREA4", msgbase_test::le_words({7}), msgbase::PointerFileStatus::kDone, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    here.box().write(c.name, c.bytes);
    std::vector<std::size_t> counts;
    const ChangeCount changes;
    EXPECT_EQ(msgbase::update_sysop_pointer_file(c.name, add(100, &counts)), c.status);
    const std::string after = here.box().read(c.name);
    ASSERT_EQ(after.size(), c.bytes.size()) << "never truncated or extended";
    // An empty file is reported without running the callback, so there are no counts to compare.
    if (c.status == msgbase::PointerFileStatus::kEmpty) {
      EXPECT_TRUE(counts.empty());
      continue;
    }
    ASSERT_EQ(counts, std::vector<std::size_t>{c.pointers});
    for (std::size_t i = 0; i < c.pointers; ++i) EXPECT_EQ(word_at(after, 2 * i), word_at(c.bytes, 2 * i) + 100);
    EXPECT_EQ(after.substr(2 * c.pointers), c.bytes.substr(2 * c.pointers)) << "the rest is left alone";
  }
  here.box().write("LASTREAX", msgbase_test::le_words({9, 9}));
  const ChangeCount changes;
  EXPECT_EQ(msgbase::update_sysop_pointer_file("LASTREAX", add(0)), msgbase::PointerFileStatus::kDone);
  EXPECT_EQ(changes.changes(), 0) << "an unchanged block is not written";
}

TEST(SysopPointerFile, MissingReadOnlyAndDirectoryCannotBeOpened) {
  InSandbox here;
  EXPECT_EQ(msgbase::update_sysop_pointer_file("LASTREAD", add(1)), msgbase::PointerFileStatus::kCannotOpen);
  here.box().mkdir("LASTREAQ");
  EXPECT_EQ(msgbase::update_sysop_pointer_file("LASTREAQ", add(1)), msgbase::PointerFileStatus::kCannotOpen);
  // Permission bits do not hold root back, so the read-only case can only be seen as another user.
  if (::geteuid() != 0) {
    here.box().write("LASTREAR", msgbase_test::le_words({4}));
    fs::permissions(here.box().path("LASTREAR"), fs::perms::owner_read);
    EXPECT_EQ(msgbase::update_sysop_pointer_file("LASTREAR", add(1)), msgbase::PointerFileStatus::kCannotOpen);
    EXPECT_EQ(here.box().read("LASTREAR"), msgbase_test::le_words({4}));
  }
}

TEST(PointerBlocks, EveryBlockInTurnAndOnlyChangedBlocksWritten) {
  InSandbox here;
  std::string bytes;
  for (int i = 1; i <= 35; ++i) bytes += msgbase_test::le_words({i});
  bytes += "\x01";  // 71 bytes: blocks of 32, 32 and 7
  here.box().write("LASTREAD.BBS", bytes);
  std::vector<std::size_t> counts;
  int call = 0;
  const ChangeCount changes;
  const auto status = msgbase::update_pointer_blocks("lastread.bbs", [&](msgbase::PointerBlock& block) {
    counts.push_back(block.count);
    // Only the second call changes a pointer and says so; the others answer false, which must keep
    // their blocks from being written.
    if (++call != 2) return false;
    block.pointers[0] = -5;
    return true;
  });
  EXPECT_EQ(status, msgbase::PointerFileStatus::kDone);
  EXPECT_EQ(counts, (std::vector<std::size_t>{16, 16, 3}));
  EXPECT_EQ(changes.changes(), 1);
  std::string expected = bytes;
  // The second block starts at byte 32, so its first pointer is the 17th word of the file.
  expected.replace(32, 2, msgbase_test::le_words({-5}));
  EXPECT_EQ(here.box().read("LASTREAD.BBS"), expected);
}

// A block holds 32 records, so 33 of them take two writes, and the 100 bytes after them do not
// reach the callback. Unlike a block callback this one returns nothing, so it cannot report a
// block as unchanged.
TEST(UserBbs, EveryWholeRecordSeenEveryBlockWrittenPartialRecordKept) {
  InSandbox here;
  std::string bytes = random_text(33 * msgbase::kUserBbsRecordSize + 100, 9);  // two blocks, a partial record
  here.box().write("USER.BBS", bytes);
  int records = 0;
  const ChangeCount changes;
  const auto status = msgbase::update_user_bbs("user.bbs", [&](msgbase::UserBbsRecord& record) {
    ++records;
    record.pairs[3].lastread = static_cast<std::int16_t>(records);
  });
  EXPECT_EQ(status, msgbase::PointerFileStatus::kDone);
  EXPECT_EQ(records, 33);
  EXPECT_EQ(changes.changes(), 2) << "every block is written back";
  const std::string after = here.box().read("USER.BBS");
  ASSERT_EQ(after.size(), bytes.size());
  for (int r = 0; r < 33; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * msgbase::kUserBbsRecordSize;
    EXPECT_EQ(word_at(after, at + 72 + 4 * 3 + 2), r + 1);
    // Byte 86 is 72 + 4 * 3 + 2. Patching the expected copy record by record lets one comparison
    // cover the whole file, partial record included.
    bytes.replace(at + 86, 2, msgbase_test::le_words({r + 1}));
  }
  EXPECT_EQ(after, bytes) << "nothing but the pointers changed";
}

// Area 12 has its pointer at byte 280. Of the four whole records only those with 40 and 17 are
// above zero, and they become 20 and 8. The fifth piece is 281 bytes long, one too few to hold the
// pointer, and stays as it is.
TEST(UserDat, RecordsWithThePointerAboveZeroAreMappedAndWrittenBack) {
  InSandbox here;
  constexpr int kArea = 12;
  constexpr std::size_t kAt = 256 + 2 * kArea;
  auto record_with = [&](int pointer, unsigned seed) {
    std::string record = random_text(msgbase::kUserDatRecordSize, seed);
    record.replace(kAt, 2, msgbase_test::le_words({pointer}));
    return record;
  };
  const std::string file = record_with(40, 1) + record_with(0, 2) + record_with(-3, 3) + record_with(17, 4) +
                           record_with(33, 5).substr(0, kAt + 1);  // partial: ends inside the pointer
  here.box().write("USER.DAT", file);
  std::vector<int> seen;
  const ChangeCount changes;
  const auto status = msgbase::update_user_dat("USER.DAT", kArea, [&](std::int16_t v) {
    seen.push_back(v);
    return static_cast<std::int16_t>(v / 2);
  });
  EXPECT_EQ(status, msgbase::PointerFileStatus::kDone);
  EXPECT_EQ(seen, (std::vector<int>{40, 17}));
  EXPECT_EQ(changes.changes(), 2);
  std::string expected = file;
  expected.replace(kAt, 2, msgbase_test::le_words({20}));
  expected.replace(3 * 1024 + kAt, 2, msgbase_test::le_words({8}));
  EXPECT_EQ(here.box().read("USER.DAT"), expected);

  // A callback that returns 0 would wipe the pointers it was given, so the unchanged file shows
  // that nothing was mapped.
  const ChangeCount none;
  EXPECT_EQ(msgbase::update_user_dat("USER.DAT", 384, [](std::int16_t) -> std::int16_t { return 0; }),
            msgbase::PointerFileStatus::kDone);
  EXPECT_EQ(none.changes(), 0) << "area 384 has no pointer in a record";
  EXPECT_EQ(here.box().read("USER.DAT"), expected);
}

TEST(UserDat, MissingAndReadOnlyFiles) {
  InSandbox here;
  const auto keep = [](std::int16_t v) { return v; };
  EXPECT_EQ(msgbase::update_user_dat("USER.DAT", 1, keep), msgbase::PointerFileStatus::kCannotOpen);
  if (::geteuid() != 0) {
    // The pointer of area 1 is zero here, so no record needs a change, yet a file that cannot be
    // written is still refused. update_sysop_pointer_file reports a read-only file as kCannotOpen
    // instead.
    here.box().write("USER.DAT", std::string(1024, '\0'));
    fs::permissions(here.box().path("USER.DAT"), fs::perms::owner_read);
    EXPECT_EQ(msgbase::update_user_dat("USER.DAT", 1, keep), msgbase::PointerFileStatus::kCannotWrite);
  }
}

TEST(PointerFiles, AFailedWriteStopsTheFileAndLeavesItsBytes) {
  InSandbox here;
  const std::string lastread = msgbase_test::le_words({5, 6, 7});
  here.box().write("LASTREAD", lastread);
  const std::string users = random_text(40 * msgbase::kUserBbsRecordSize, 3);
  here.box().write("USER.BBS", users);
  {
    // The plan makes the first change fail with the named error and ends with its braces, so the
    // next plan starts counting afresh.
    FaultPlan plan("fail:1:ENOSPC");
    EXPECT_EQ(msgbase::update_sysop_pointer_file("LASTREAD", add(1)), msgbase::PointerFileStatus::kWriteFailed);
  }
  EXPECT_EQ(here.box().read("LASTREAD"), lastread);
  {
    FaultPlan plan("fail:1:EIO");
    int records = 0;
    EXPECT_EQ(msgbase::update_user_bbs("USER.BBS",
                                       [&](msgbase::UserBbsRecord& r) {
                                         ++records;
                                         r.pairs[0].lastread = 1;
                                       }),
              msgbase::PointerFileStatus::kWriteFailed);
    EXPECT_EQ(records, 32) << "the second block is not read after the first could not be written";
  }
  EXPECT_EQ(here.box().read("USER.BBS"), users);
}

TEST(PointerFiles, NamedPipeIsNotWaitedOn) {
  InSandbox here;
  // Opening a pipe for reading normally waits until someone opens it for writing, which would hang
  // the caller here.
  const auto status = read_of_named_pipe(here.box().path("USER.DAT"), [] {
    return msgbase::update_user_dat("USER.DAT", 1, [](std::int16_t v) { return v; });
  });
  EXPECT_EQ(status, msgbase::PointerFileStatus::kCannotOpen) << "only a regular file opens for reading";
}

}  // namespace

namespace {

// A pointer file is replaced whole through a temporary file of its
// directory. Whatever already has the temporary name (a file left by a
// stopped run, a hard link to a file elsewhere, a symbolic link) is never
// written through: the file elsewhere keeps every byte.
TEST(PointerFiles, ReplacedWholeNeverThroughWhatHasTheTemporaryName) {
  struct Case {
    const char* name;
    void (*make)(const e2e::Sandbox& box);
  };
  const Case cases[] = {
      {"nothing", [](const e2e::Sandbox&) {}},
      {"a file left by a stopped run", [](const e2e::Sandbox& box) { box.write("area/TEMP.$$$", "old half"); }},
      {"a hard link to a file elsewhere",
       [](const e2e::Sandbox& box) {
         // ASSERT_EQ returns only from this lambda, so after a failed link the test itself would
         // still go on.
         ASSERT_EQ(::link(box.path("elsewhere").c_str(), box.path("area/TEMP.$$$").c_str()), 0);
       }},
      {"a symbolic link to a file elsewhere",
       [](const e2e::Sandbox& box) { std::filesystem::create_symlink("../elsewhere", box.path("area/TEMP.$$$")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InSandbox here;
    const e2e::Sandbox& box = here.box();
    box.write("elsewhere", "the bytes of another file");
    box.write("area/LASTREAD", le_words({5, 6}));
    c.make(box);
    // The four bytes are the words 7 and 8, low byte first. The temporary name is given without a
    // directory and is taken in area, next to the file being replaced.
    EXPECT_TRUE(msgbase::replace_file("area/LASTREAD", "TEMP.$$$", {7, 0, 8, 0}))
        << "the temporary name is the program's own: what has it goes";
    EXPECT_EQ(box.read("elsewhere"), "the bytes of another file");
    EXPECT_EQ(box.read("area/LASTREAD"), le_words({7, 8}));
    // symlink_status looks at the name itself; following the link would report a dangling one as
    // gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(box.path("area/TEMP.$$$"))));
  }
}

}  // namespace

namespace {

// A file to be changed is read whole up to the largest a real pointer or
// user file can be; one byte more (sparse here) is refused before any of it
// is read.
TEST(PointerFiles, ReadForChangeUpToTheLargestRealFileAndNoFurther) {
  InSandbox here;
  const e2e::Sandbox& box = here.box();
  for (const std::uint64_t size : {msgbase::kMaxPointerFileSize, msgbase::kMaxPointerFileSize + 1}) {
    SCOPED_TRACE(size);
    box.write("USER.DAT", le_words({7}));
    // Growing the file this way puts zero bytes after the 7, so the first byte still tells that
    // the real content was read.
    std::filesystem::resize_file(box.path("USER.DAT"), size);
    const msgbase::ChangeRead read = msgbase::read_for_change("USER.DAT");
    if (size <= msgbase::kMaxPointerFileSize) {
      ASSERT_EQ(read.status, msgbase::ChangeReadStatus::kRead);
      ASSERT_EQ(read.bytes.size(), size);
      EXPECT_EQ(read.bytes[0], 7);
    } else {
      EXPECT_EQ(read.status, msgbase::ChangeReadStatus::kTooLarge);
      EXPECT_EQ(read.error, EFBIG);
      EXPECT_TRUE(read.bytes.empty());
    }
  }
}

}  // namespace
