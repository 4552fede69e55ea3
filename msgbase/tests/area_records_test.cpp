/*
 * Checks how an area number and generation give a record file name, how the message path is taken
 * out of a record and put into one, and what reading a record file reports. The first three tests
 * work on values in memory. The last two make files in a sandbox and read them by bare name, so
 * the sandbox object has to live until the test ends.
 */
#include "msgbase/area_records.h"

#include <gtest/gtest.h>

#include "msgbase_fixtures.h"

namespace {

using namespace msgbase_test;
using msgbase::AreaGeneration;

// The .BBS name carries the number in decimal and leaves it out for area 0, while the .DAT name
// has two upper-case hex digits: 10 gives 0A and 26 gives 1A.
TEST(AreaFileNames, BothGenerations) {
  EXPECT_EQ(msgbase::system_bbs_name(0), "SYSTEM.BBS");
  EXPECT_EQ(msgbase::system_bbs_name(5), "SYSTEM5.BBS");
  EXPECT_EQ(msgbase::system_bbs_name(12), "SYSTEM12.BBS");
  EXPECT_EQ(msgbase::system_dat_name(0), "SYSTEM00.DAT");
  EXPECT_EQ(msgbase::system_dat_name(10), "SYSTEM0A.DAT");
  EXPECT_EQ(msgbase::system_dat_name(255), "SYSTEMFF.DAT");
  EXPECT_EQ(msgbase::area_file_name(AreaGeneration::kOpus11, 26), "SYSTEM1A.DAT");
}

// The path starts at byte 4 of one record and at byte 386 of the other. The zeroed arrays supply
// the zero byte that ends it.
TEST(AreaRecords, PathSitsAtItsOffset) {
  msgbase::SystemBbsBytes bbs{};
  const std::string path = "C:\\MSGS\\FIVE\\";
  std::copy(path.begin(), path.end(), bbs.begin() + 4);
  bbs[0] = 'X';  // not part of the path
  EXPECT_EQ(msgbase::decode_system_bbs(bbs).msg_path, path);
  EXPECT_EQ(msgbase::encode_system_bbs({path})[4], 'C');

  msgbase::SystemDatBytes dat{};
  std::copy(path.begin(), path.end(), dat.begin() + 386);
  EXPECT_EQ(msgbase::decode_system_dat(dat).msg_path, path);
  EXPECT_EQ(msgbase::decode_system_dat(msgbase::encode_system_dat({"D:\\ECHO"})).msg_path, "D:\\ECHO");
}

// No byte is zero here, so only the size of the field can stop the decoder; without that bound it
// would run on into whatever follows.
TEST(AreaRecords, PathWithoutZeroByteEndsWithItsField) {
  msgbase::SystemBbsBytes bbs;
  bbs.fill('A');
  EXPECT_EQ(msgbase::decode_system_bbs(bbs).msg_path.size(), msgbase::kSystemBbsPathSize);
  msgbase::SystemDatBytes dat;
  dat.fill('B');
  EXPECT_EQ(msgbase::decode_system_dat(dat).msg_path.size(), msgbase::kSystemDatPathSize);
}

TEST(ReadAreaRecord, FullShortMissingAndUnreadable) {
  InSandbox here;
  const auto bbs = msgbase::encode_system_bbs({"C:\\MSGS\\FIVE\\"});
  here.box().write("SYSTEM5.BBS", std::vector<std::uint8_t>(bbs.begin(), bbs.end()));
  // Thirty bytes cut the record short but still hold the whole path: it starts at byte 4 and its
  // 13 characters end before byte 17.
  here.box().write("system6.bbs", std::vector<std::uint8_t>(bbs.begin(), bbs.begin() + 30));
  const auto dat = msgbase::encode_system_dat({"C:\\MSGS\\TEN"});
  here.box().write("SYSTEM0A.DAT", std::vector<std::uint8_t>(dat.begin(), dat.end()));
  here.box().mkdir("SYSTEM7.BBS");
  // A file that opens but cannot be read.
  std::filesystem::create_symlink("/proc/self/mem", here.box().path("SYSTEM9.BBS"));

  const auto full = msgbase::read_area_record("SYSTEM5.BBS", AreaGeneration::kOpus10);
  EXPECT_EQ(full.status, msgbase::AreaRecordStatus::kOk);
  EXPECT_EQ(full.bytes_read, msgbase::kSystemBbsRecordSize);
  EXPECT_EQ(full.msg_path, "C:\\MSGS\\FIVE\\");

  const auto short_one = msgbase::read_area_record("SYSTEM6.BBS", AreaGeneration::kOpus10);
  EXPECT_EQ(short_one.status, msgbase::AreaRecordStatus::kOk);
  EXPECT_EQ(short_one.bytes_read, 30u);
  EXPECT_EQ(short_one.msg_path, "C:\\MSGS\\FIVE\\");

  const auto ten = msgbase::read_area_record("SYSTEM0A.DAT", AreaGeneration::kOpus11);
  EXPECT_EQ(ten.bytes_read, msgbase::kSystemDatRecordSize);
  EXPECT_EQ(ten.msg_path, "C:\\MSGS\\TEN");

  EXPECT_EQ(msgbase::read_area_record("SYSTEM8.BBS", AreaGeneration::kOpus10).status,
            msgbase::AreaRecordStatus::kCannotOpen);
  EXPECT_EQ(msgbase::read_area_record("SYSTEM7.BBS", AreaGeneration::kOpus10).status,
            msgbase::AreaRecordStatus::kCannotOpen)
      << "a directory cannot be opened, as on DOS";
  EXPECT_EQ(msgbase::read_area_record("SYSTEM9.BBS", AreaGeneration::kOpus10).status,
            msgbase::AreaRecordStatus::kReadFailed);
}

TEST(ReadAreaRecord, NamedPipeIsNotWaitedOn) {
  InSandbox here;
  const auto record = read_of_named_pipe(
      here.box().path("SYSTEM5.BBS"), [] { return msgbase::read_area_record("SYSTEM5.BBS", AreaGeneration::kOpus10); });
  EXPECT_EQ(record.bytes_read, 0u);
  EXPECT_EQ(record.msg_path, "");
}

}  // namespace
