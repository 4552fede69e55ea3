// SPDX-License-Identifier: MIT
// Writes the sample message base shipped beside the example jobs: a BBS
// directory with two echomail areas whose numbering has gaps and whose
// replies are not linked yet, the Opus area file of the first area, a user
// file with last-read pointers into both areas, and the sysop's LASTREAD file
// of each area. The nightly job renumbers and links it.
// Usage: make_sample_base <directory>   (the directory must exist)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "msgbase/area_records.h"
#include "msgbase/lastread_files.h"
#include "msgbase/msg_header.h"

namespace {

namespace fs = std::filesystem;

struct Message {
  int number;
  const char* from;
  const char* to;
  const char* subject;
  const char* date;
  const char* body;
};

template <typename Bytes>
void write_file(const fs::path& path, const Bytes& bytes, const std::string& tail = "") {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out << tail;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// An area: 1.MSG holds the high-water mark (the last message read by the
// tosser), then the messages; a sysop LASTREAD file with one pointer.
void write_area(const fs::path& dir, const std::vector<Message>& messages, int high_water, int sysop_pointer) {
  fs::create_directories(dir);
  msgbase::MsgHeader mark;
  msgbase::set_text(mark.from_user, "Velmora BBS");
  msgbase::set_text(mark.to_user, "All");
  msgbase::set_text(mark.subject, "High-water mark");
  msgbase::set_text(mark.date_text, "01 Dec 26  00:00:00");
  mark.reply_to = static_cast<std::int16_t>(high_water);
  write_file(dir / "1.MSG", msgbase::encode_msg_header(mark), std::string(1, '\0'));
  for (const Message& message : messages) {
    msgbase::MsgHeader header;
    msgbase::set_text(header.from_user, message.from);
    msgbase::set_text(header.to_user, message.to);
    msgbase::set_text(header.subject, message.subject);
    msgbase::set_text(header.date_text, message.date);
    header.orig_net = 132;
    header.dest_net = 132;
    header.orig_node = 101;
    write_file(dir / (std::to_string(message.number) + ".MSG"), msgbase::encode_msg_header(header),
               std::string(message.body) + "\r" + std::string(1, '\0'));
  }
  msgbase::PointerBlock block;
  block.pointers[0] = static_cast<std::int16_t>(sysop_pointer);
  block.count = 1;
  std::vector<std::uint8_t> bytes(2);
  msgbase::encode_pointer_block(block, bytes);
  write_file(dir / "LASTREAD", bytes);
}

msgbase::UserBbsRecord user(const char* name, std::vector<msgbase::AreaPointer> pointers) {
  msgbase::UserBbsRecord record;
  for (std::size_t i = 0; name[i] != '\0' && i < 35; ++i) record.head[i] = static_cast<std::uint8_t>(name[i]);
  for (std::size_t i = 0; i < pointers.size() && i < msgbase::kUserBbsPairCount; ++i) record.pairs[i] = pointers[i];
  return record;
}

void write_sample(const fs::path& root) {
  // Area 1, FIDOSYSOP: messages 2, 4, 5, 9; 4 and 9 answer 2.
  write_area(root / "MSGS" / "FIDOSYSOP",
             {{2, "Ann Harbour", "All", "Nodelist day 100", "01 Dec 26  09:12:40", "Did everyone get it?"},
              {4, "Ben Quay", "Ann Harbour", "Re: Nodelist day 100", "01 Dec 26  11:30:05", "Yes, compiled fine."},
              {5, "Cid Marsh", "All", "Zone mail hour", "02 Dec 26  08:01:17", "ZMH moves next week."},
              {9, "Dee Strand", "Ann Harbour", "RE: NODELIST DAY 100", "02 Dec 26  20:45:59", "Here too."}},
             9, 5);
  // Area 2, VELMORA: messages 3, 6, 7; 7 answers 3.
  write_area(root / "MSGS" / "VELMORA",
             {{3, "Sysop", "All", "Welcome to Velmora", "30 Nov 26  18:00:00", "Read the rules first."},
              {6, "Ben Quay", "All", "File area news", "01 Dec 26  07:15:00", "New uploads today."},
              {7, "Ann Harbour", "Sysop", "Re: Welcome to Velmora", "01 Dec 26  21:20:30", "Thanks!"}},
             7, 6);
  // Area 1 is also Opus area number 1.
  write_file(root / "SYSTEM1.BBS", msgbase::encode_system_bbs({"C:\\MSGS\\FIDOSYSOP\\"}));
  // Two users: the sysop has read area 1 up to 9 and area 2 up to 6; Ann up to 4 in area 1.
  std::vector<std::uint8_t> users;
  for (const auto& record : {user("Sysop", {{1, 9}, {2, 6}}), user("Ann Harbour", {{1, 4}})}) {
    const auto bytes = msgbase::encode_user_bbs(record);
    users.insert(users.end(), bytes.begin(), bytes.end());
  }
  write_file(root / "USER.BBS", users);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_sample_base <directory>\n", stderr);
    return 2;
  }
  try {
    write_sample(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_sample_base: %s\n", error.what());
    return 1;
  }
  return 0;
}
