// snoopserve's file follower on a file that the input changes: its bytes are
// a script of steps, each a step byte and, for the steps that write, a length
// byte and that many bytes of text. The steps append to the file, cut it
// shorter, replace it with a new file, remove it and make it
// again. After each step the follower is polled until it has nothing more,
// and gives exactly what a reader of the file must see: what was appended;
// after a cut, the file again from its start; after a replacement, the new
// file from its start; nothing while the file is gone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "follow.h"
#include "fuzz_support.h"

namespace {

enum Step : std::uint8_t { kAppend, kCut, kReplace, kRemove, kMake, kSteps };

// What the follower gives after a step, read until it has nothing more.
struct Read {
  std::string bytes;
  bool restarted = false;
  std::size_t restart_at = 0;
};

Read drain(snoopserve::FileFollower& follower) {
  Read read;
  for (int polls = 0; polls < 64; ++polls) {
    std::string out, note;
    bool restarted = false;
    std::size_t restart_at = 0;
    const bool more = follower.poll(out, note, restarted, restart_at);
    if (out.size() > snoopserve::FileFollower::kStep) fuzz::fail("a poll read more than its step");
    if (restarted) {
      read.restarted = true;
      read.restart_at = read.bytes.size() + restart_at;
    }
    read.bytes += out;
    if (!more) return read;
  }
  fuzz::fail("the follower never caught up with the file");
}

void write_file(const std::string& path, std::string_view bytes, int flags) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    fuzz::fail("cannot write the followed file");
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto visit = scratch.enter();
  const std::string path = scratch.path() + "/snoop.log";
  const std::string next = scratch.path() + "/snoop.new";
  std::string content = "what the file held before it was followed\n";
  write_file(path, content, O_TRUNC);
  snoopserve::FileFollower follower(path);
  std::string note;
  if (!follower.start(note)) fuzz::fail("the follower did not find its file");
  if (!drain(follower).bytes.empty()) fuzz::fail("the follower gave what the file held at its start");

  bool present = true;
  std::size_t at = 0;
  while (at < size) {
    const Step step = static_cast<Step>(data[at++] % kSteps);
    std::string_view text;
    if (step != kRemove && at < size) {
      const std::size_t wanted = data[at++];
      const std::size_t length = std::min(wanted, size - at);
      text = std::string_view(reinterpret_cast<const char*>(data) + at, length);
      at += length;
    }
    std::string expected;
    bool restart_expected = false;
    switch (step) {
      case kAppend:
        if (!present) continue;
        write_file(path, text, O_APPEND);
        content += text;
        expected = std::string(text);
        break;
      case kCut: {
        if (!present) continue;
        const std::size_t length = text.empty() ? 0 : static_cast<unsigned char>(text[0]) * content.size() / 256;
        if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) fuzz::fail("cannot cut the followed file");
        if (length == content.size()) continue;
        content.resize(length);
        expected = content;
        restart_expected = true;
        break;
      }
      case kReplace:
        write_file(next, text, O_TRUNC);
        if (::rename(next.c_str(), path.c_str()) != 0) fuzz::fail("cannot replace the followed file");
        content = std::string(text);
        expected = content;
        restart_expected = true;
        present = true;
        break;
      case kRemove:
        if (!present) continue;
        ::unlink(path.c_str());
        present = false;
        break;
      case kMake:
        if (present) continue;
        write_file(path, text, O_TRUNC);
        content = std::string(text);
        expected = content;
        restart_expected = true;
        present = true;
        break;
      default: break;
    }
    const Read read = drain(follower);
    if (read.restarted != restart_expected) fuzz::fail("the follower did not start the file again when it had to");
    if (read.restarted && read.restart_at != 0) fuzz::fail("bytes of the old file came after its end");
    if (read.bytes != expected) fuzz::fail("the follower gave other bytes than the file got");
  }
  return 0;
}
