// Test helpers for message-base code: captured console output, a scratch
// directory made current for the test, and message files built from fields.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/drives.h"
#include "e2e/sandbox.h"
#include "fault_plan.h"
#include "msgbase/msg_header.h"

namespace msgbase_test {

namespace fs = std::filesystem;

// A FILE* whose text can be read back.
class Output {
 public:
  Output() { file_ = std::tmpfile(); }
  ~Output() { std::fclose(file_); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::FILE* file() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    const long end = std::ftell(file_);
    std::string text(static_cast<std::size_t>(end), '\0');
    std::rewind(file_);
    const std::size_t got = std::fread(text.data(), 1, text.size(), file_);
    text.resize(got);
    std::fseek(file_, 0, SEEK_END);
    return text;
  }

 private:
  std::FILE* file_;
};

// A sandbox made the current directory, with drive mappings set for the test;
// the working directory, the variables and the drive state are restored after.
// Drive letter and the sandbox folder it is mapped to ("" for the root).
using DriveMap = std::vector<std::pair<std::string, std::string>>;

class InSandbox {
 public:
  explicit InSandbox(const DriveMap& drives = {}) {
    old_cwd_ = fs::current_path();
    for (auto& [letter, relative] : drives) {
      const std::string name = "DOSDRIVE_" + letter;
      fs::create_directories(box_.path(relative));
      ::setenv(name.c_str(), box_.path(relative).c_str(), 1);
      set_.push_back(name);
    }
    fs::current_path(box_.root());
    dos::reset_drives();
  }
  ~InSandbox() {
    fs::current_path(old_cwd_);
    for (const auto& name : set_) ::unsetenv(name.c_str());
    dos::reset_drives();
  }
  InSandbox(const InSandbox&) = delete;
  InSandbox& operator=(const InSandbox&) = delete;

  const e2e::Sandbox& box() const { return box_; }

 private:
  e2e::Sandbox box_;
  fs::path old_cwd_;
  std::vector<std::string> set_;
};

inline msgbase::MsgHeader header_with(std::string_view subject, std::int16_t reply_to = 0,
                                      std::int16_t next_reply = 0) {
  msgbase::MsgHeader header;
  msgbase::set_text(header.from_user, "Some Writer");
  msgbase::set_text(header.to_user, "All");
  msgbase::set_text(header.subject, subject);
  msgbase::set_text(header.date_text, "01 Jan 90 12:00:00");
  header.reply_to = reply_to;
  header.next_reply = next_reply;
  return header;
}

// A message file: the encoded header followed by the body.
inline std::string message_bytes(const msgbase::MsgHeader& header, std::string_view body = "Body text.\r\n") {
  const auto bytes = msgbase::encode_msg_header(header);
  return std::string(bytes.begin(), bytes.end()) + std::string(body);
}

inline std::string message_bytes(std::string_view subject, std::int16_t reply_to = 0, std::int16_t next_reply = 0,
                                 std::string_view body = "Body text.\r\n") {
  return message_bytes(header_with(subject, reply_to, next_reply), body);
}

// reply_to and next_reply as stored in a message file's bytes.
struct Links {
  int reply_to;
  int next_reply;
  bool operator==(const Links&) const = default;
};

inline Links links_in(const std::string& bytes) {
  if (bytes.size() < msgbase::kMsgHeaderSize) return {-99999, -99999};
  auto word = [&](std::size_t at) {
    return static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8));
  };
  return {word(184), word(188)};
}

// 16-bit little-endian words, as pointer and link fields hold them.
inline std::string le_words(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return bytes;
}

using fault_test::FaultPlan;

inline void PrintTo(const Links& links, std::ostream* os) {
  *os << "{reply_to " << links.reply_to << ", next_reply " << links.next_reply << "}";
}

// Sets a file's modification time well into the past, so a later write shows.
inline void age_file(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(48));
}

// Makes a named pipe (no writer) and calls `read` on it. Reading a file must
// not wait for a writer that never comes; if `read` is still waiting after a
// few seconds, the pipe is opened and closed once for writing to set it free,
// and the test fails. Gives what `read` gave.
template <typename Read>
auto read_of_named_pipe(const fs::path& pipe, Read read) {
  if (::mkfifo(pipe.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make the named pipe " << pipe;
  auto pending = std::async(std::launch::async, read);
  if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "reading " << pipe << " waits for a writer";
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    if (writer >= 0) ::close(writer);
  }
  return pending.get();
}

}  // namespace msgbase_test
