/*
 * Checks the 190-byte message header: its layout in memory, reading it from a file, and changing
 * it in place. rewrite_header_links changes the two links and, if one is given, the attribute,
 * while write_header replaces the whole header. Both are expected to find a file whose name
 * differs in case and to leave its length and body as they were. The tests therefore compare bytes
 * before and after, and some compare the inode too.
 */
#include "msgbase/msg_header.h"

#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "msgbase_fixtures.h"

namespace {

using msgbase::kMsgHeaderSize;
using msgbase::MsgHeaderBytes;
using namespace msgbase_test;

MsgHeaderBytes random_bytes(unsigned seed) {
  std::mt19937 random(seed);
  MsgHeaderBytes bytes{};
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// The marks at 0, 36 and 144 sit on the first byte of a text field, and the one at 163 on the last
// byte of the date, so a shifted field would fail. Bytes not set stay zero, which ends the
// one-letter texts.
TEST(MsgHeader, FieldsSitAtTheirOffsetsLittleEndian) {
  MsgHeaderBytes bytes{};
  const std::string subject = "Re: Meeting";
  std::copy(subject.begin(), subject.end(), bytes.begin() + 72);
  bytes[0] = 'A';
  bytes[36] = 'B';
  bytes[144] = 'C';
  bytes[163] = 0xFF;
  bytes[164] = 0x01, bytes[165] = 0x02;  // times_read
  bytes[166] = 0x03, bytes[167] = 0x04;  // dest_node
  bytes[172] = 0xFE, bytes[173] = 0xFF;  // orig_net = -2
  // stamps starts at byte 176, so byte 180 is stamps[4]. These bytes are kept one by one and not
  // joined into words.
  bytes[180] = 0x85, bytes[181] = 0x13;  // packed date inside stamps
  bytes[184] = 0x34, bytes[185] = 0x12;  // reply_to
  bytes[186] = 0x0C, bytes[187] = 0x80;  // attribute
  bytes[188] = 0x00, bytes[189] = 0x80;  // next_reply = -32768
  const msgbase::MsgHeader header = msgbase::decode_msg_header(bytes);
  EXPECT_EQ(msgbase::text_of(header.from_user), "A");
  EXPECT_EQ(msgbase::text_of(header.to_user), "B");
  EXPECT_EQ(msgbase::text_of(header.subject), "Re: Meeting");
  EXPECT_EQ(msgbase::text_of(header.date_text), "C");
  EXPECT_EQ(header.date_text[19], 0xFF);
  EXPECT_EQ(header.times_read, 0x0201);
  EXPECT_EQ(header.dest_node, 0x0403);
  EXPECT_EQ(header.orig_net, -2);
  EXPECT_EQ(header.stamps[4], 0x85);
  EXPECT_EQ(header.stamps[5], 0x13);
  EXPECT_EQ(header.reply_to, 0x1234);
  // attribute is unsigned and next_reply signed: 0C 80 stays 0x800C, while 00 80 becomes -32768.
  EXPECT_EQ(header.attribute, 0x800C);
  EXPECT_EQ(header.next_reply, -32768);
}

// Random bytes can put data after a zero byte in a text field; a header that kept only the visible
// text would lose it and fail here.
TEST(MsgHeader, EncodeGivesBackEveryByteDecoded) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const MsgHeaderBytes bytes = random_bytes(seed);
    EXPECT_EQ(msgbase::encode_msg_header(msgbase::decode_msg_header(bytes)), bytes) << "seed " << seed;
  }
}

// Reading and writing treat a full field differently. text_of accepts all 72 bytes with no zero
// byte among them, but set_text keeps room for one, so 100 letters are cut to 71.
TEST(MsgHeader, TextWithoutZeroByteIsTheWholeField) {
  msgbase::MsgHeader header;
  header.subject.fill('x');
  EXPECT_EQ(msgbase::text_of(header.subject), std::string(72, 'x'));
  msgbase::set_text(header.subject, std::string(100, 'y'));
  EXPECT_EQ(msgbase::text_of(header.subject), std::string(71, 'y'));
  EXPECT_EQ(header.subject[71], 0);
}

// One byte short of 190 gives kCannotRead and not kCannotOpen, so callers can tell a cut file from
// a missing one.
TEST(ReadHeader, OutcomesForGoodShortMissingAndDirectory) {
  InSandbox here;
  here.box().write("2.MSG", message_bytes("Hello", 7, 9));
  here.box().write("3.MSG", message_bytes("Hello").substr(0, kMsgHeaderSize - 1));
  here.box().write("4.MSG", message_bytes("Hello").substr(0, kMsgHeaderSize));
  here.box().mkdir("5.MSG");

  const auto good = msgbase::read_header("2.MSG");
  ASSERT_EQ(good.status, msgbase::HeaderReadStatus::kOk);
  EXPECT_EQ(msgbase::text_of(good.header.subject), "Hello");
  EXPECT_EQ(good.header.reply_to, 7);
  EXPECT_EQ(good.header.next_reply, 9);
  EXPECT_EQ(msgbase::read_header("3.MSG").status, msgbase::HeaderReadStatus::kCannotRead);
  EXPECT_EQ(msgbase::read_header("4.MSG").status, msgbase::HeaderReadStatus::kOk) << "exactly 190 bytes, no body";
  EXPECT_EQ(msgbase::read_header("5.MSG").status, msgbase::HeaderReadStatus::kCannotOpen)
      << "a directory cannot be opened, as on DOS";
  EXPECT_EQ(msgbase::read_header("6.MSG").status, msgbase::HeaderReadStatus::kCannotOpen);
}

TEST(ReadHeader, NamedPipeIsNotWaitedOn) {
  // 0005.MSG is listed as message 5, so 5.MSG is opened even though the
  // directory search never returned it; here it is a pipe nobody writes to.
  InSandbox here;
  const auto status = read_of_named_pipe(here.box().path("5.MSG"), [] { return msgbase::read_header("5.MSG").status; });
  EXPECT_EQ(status, msgbase::HeaderReadStatus::kCannotOpen) << "only a regular file opens for reading";
}

TEST(RewriteHeaderLinks, ChangesOnlyTheLinkBytesInTheSameFile) {
  InSandbox here;
  const std::string body(5000, 'b');
  msgbase::MsgHeader header = header_with("Subject", 3, 4);
  // A value other than zero makes it visible if rewriting the links clears the attribute, which
  // lies between them.
  header.attribute = 0x0104;
  const std::string before = message_bytes(header, body);
  here.box().write("7.Msg", before);
  // The inode number tells the same file from a new one under the same name, which comparing bytes
  // cannot do.
  struct stat old_info {};
  ASSERT_EQ(::stat(here.box().path("7.Msg").c_str(), &old_info), 0);

  // The name is given in another case than the one on disk. nullopt leaves the attribute as
  // stored; the later call passes a value and replaces it.
  ASSERT_EQ(msgbase::rewrite_header_links("7.msg", {-12, 300, std::nullopt}), msgbase::RewriteStatus::kWritten);
  const std::string after = here.box().read("7.Msg");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // reply_to takes bytes 184 and 185, next_reply 188 and 189. The attribute at 186 and 187 is
    // not skipped, so it must come through unchanged.
    if (i == 184 || i == 185 || i == 188 || i == 189) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(links_in(after), (Links{-12, 300}));
  EXPECT_EQ(here.box().list(), std::vector<std::string>{"7.Msg"}) << "no second file in another case";
  struct stat new_info {};
  ASSERT_EQ(::stat(here.box().path("7.Msg").c_str(), &new_info), 0);
  EXPECT_EQ(new_info.st_ino, old_info.st_ino) << "rewritten in place, not replaced";

  ASSERT_EQ(msgbase::rewrite_header_links("7.MSG", {1, 2, std::uint16_t{0x0008}}), msgbase::RewriteStatus::kWritten);
  const auto reread = msgbase::read_header("7.MSG");
  EXPECT_EQ(reread.header.attribute, 0x0008);
  EXPECT_EQ(here.box().read("7.Msg").substr(kMsgHeaderSize), body);
}

TEST(RewriteHeaderLinks, LeavesShortUnopenableAndMissingFilesAlone) {
  InSandbox here;
  const std::string short_file = message_bytes("Short").substr(0, 100);
  here.box().write("8.MSG", short_file);
  age_file(here.box().path("8.MSG"));
  // The time is compared as well, because writing the same bytes again would leave the contents
  // equal.
  const auto old_time = fs::last_write_time(here.box().path("8.MSG"));
  EXPECT_EQ(msgbase::rewrite_header_links("8.msg", {1, 2, std::nullopt}), msgbase::RewriteStatus::kCannotRead);
  EXPECT_EQ(here.box().read("8.MSG"), short_file);
  EXPECT_EQ(fs::last_write_time(here.box().path("8.MSG")), old_time);

  EXPECT_EQ(msgbase::rewrite_header_links("9.msg", {1, 2, std::nullopt}), msgbase::RewriteStatus::kCannotOpen);
  EXPECT_FALSE(here.box().exists("9.msg"));
  EXPECT_FALSE(here.box().exists("9.MSG"));

  if (::geteuid() != 0) {  // root may write a read-only file
    here.box().write("10.MSG", message_bytes("Locked", 5, 6));
    fs::permissions(here.box().path("10.MSG"), fs::perms::owner_read);
    EXPECT_EQ(msgbase::rewrite_header_links("10.msg", {0, 0, std::nullopt}), msgbase::RewriteStatus::kCannotOpen);
    EXPECT_EQ(links_in(here.box().read("10.MSG")), (Links{5, 6}));
  }
}

TEST(WriteHeader, ReplacesTheWholeHeaderInPlaceAndKeepsTheBody) {
  InSandbox here;
  const std::string body = "The body stays byte for byte.\r\n" + std::string(3000, 'z');
  here.box().write("12.mSg", message_bytes(header_with("Old subject", 1, 2), body));
  struct stat old_info {};
  ASSERT_EQ(::stat(here.box().path("12.mSg").c_str(), &old_info), 0);

  // The whole header comes from the seed, so a field that write_header left out would show in the
  // comparison.
  const MsgHeaderBytes wanted = random_bytes(77);
  ASSERT_EQ(msgbase::write_header("12.MSG", msgbase::decode_msg_header(wanted)), msgbase::RewriteStatus::kWritten);
  const std::string after = here.box().read("12.mSg");
  EXPECT_EQ(after.substr(0, kMsgHeaderSize), std::string(wanted.begin(), wanted.end()));
  EXPECT_EQ(after.substr(kMsgHeaderSize), body);
  struct stat new_info {};
  ASSERT_EQ(::stat(here.box().path("12.mSg").c_str(), &new_info), 0);
  EXPECT_EQ(new_info.st_ino, old_info.st_ino);
  EXPECT_EQ(here.box().list(), std::vector<std::string>{"12.mSg"});
}

TEST(WriteHeader, NeverCreatesOrExtendsAFile) {
  InSandbox here;
  // This is one byte less than a header. Writing 190 bytes would make the file longer, so the call
  // has to be refused.
  const std::string short_file(189, 's');
  here.box().write("13.MSG", short_file);
  const msgbase::MsgHeader header = header_with("New");
  EXPECT_EQ(msgbase::write_header("13.MSG", header), msgbase::RewriteStatus::kCannotRead);
  EXPECT_EQ(here.box().read("13.MSG"), short_file);
  EXPECT_EQ(msgbase::write_header("14.MSG", header), msgbase::RewriteStatus::kCannotOpen);
  EXPECT_FALSE(here.box().exists("14.MSG"));
  here.box().write("15.MSG", message_bytes("Exact", 0, 0, ""));
  EXPECT_EQ(msgbase::write_header("15.MSG", header), msgbase::RewriteStatus::kWritten);
  EXPECT_EQ(here.box().read("15.MSG").size(), kMsgHeaderSize);
}

// A message file with a second name (a hard link from another area, or a
// backup made of links) is never written: its header would change there too.
TEST(HeaderWrites, AFileWithAnotherNameIsNeverWritten) {
  InSandbox here;
  const std::string bytes = message_bytes("Shared", 3, 4);
  here.box().write("elsewhere.MSG", bytes);
  ASSERT_EQ(::link(here.box().path("elsewhere.MSG").c_str(), here.box().path("17.MSG").c_str()), 0);
  // Cleared first so that the EMLINK below is known to come from this call.
  errno = 0;
  EXPECT_LT(msgbase::open_message_for_writing("17.MSG"), 0);
  EXPECT_EQ(errno, EMLINK);
  EXPECT_EQ(msgbase::rewrite_header_links("17.msg", {7, 8, std::nullopt}), msgbase::RewriteStatus::kCannotOpen);
  EXPECT_EQ(msgbase::write_header("17.MSG", header_with("Other")), msgbase::RewriteStatus::kCannotOpen);
  EXPECT_EQ(here.box().read("elsewhere.MSG"), bytes);
  // Removing one name leaves the file in place under 17.MSG with a link count of 1, and the call
  // refused above now goes through.
  ASSERT_EQ(::unlink(here.box().path("elsewhere.MSG").c_str()), 0);
  EXPECT_EQ(msgbase::rewrite_header_links("17.msg", {7, 8, std::nullopt}), msgbase::RewriteStatus::kWritten)
      << "once it is the only name";
}

TEST(HeaderWrites, AFailedWriteIsReportedAndLeavesTheFileAsItWas) {
  InSandbox here;
  const std::string before = message_bytes("Kept", 3, 4);
  here.box().write("16.MSG", before);
  {
    // The failure is used up by the first change, so the second call under the same plan succeeds
    // and the subject becomes Other. The next plan counts from one again and stops the third
    // write.
    FaultPlan plan("fail:1:ENOSPC");
    EXPECT_EQ(msgbase::rewrite_header_links("16.MSG", {7, 8, std::nullopt}), msgbase::RewriteStatus::kWriteFailed);
    EXPECT_EQ(msgbase::write_header("16.MSG", header_with("Other")), msgbase::RewriteStatus::kWritten)
        << "only the first change was to fail";
  }
  {
    FaultPlan plan("fail:1:EIO");
    EXPECT_EQ(msgbase::write_header("16.MSG", header_with("Third")), msgbase::RewriteStatus::kWriteFailed);
  }
  EXPECT_EQ(msgbase::text_of(msgbase::read_header("16.MSG").header.subject), "Other");
  EXPECT_EQ(here.box().read("16.MSG").substr(kMsgHeaderSize), before.substr(kMsgHeaderSize));
}

}  // namespace
