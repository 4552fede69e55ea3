// snoopserve's line splitter: the input is text as it comes from standard
// input or a followed file, fed in pieces whose sizes the input's first byte
// chooses. Whatever the text and the pieces, every message is one line (or a
// piece of one) of 1 to 511 bytes without a line feed, or the line feed that
// stands for an empty line; the messages are the same as when the text comes
// at once; and they hold every byte of the text but the line feeds and the
// carriage return before each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "lines.h"

namespace {

std::vector<std::string> split(std::string_view text, std::size_t piece) {
  std::vector<std::string> messages;
  snoopserve::LineSplitter splitter([&](std::string message) { messages.push_back(std::move(message)); });
  for (std::size_t at = 0; at < text.size(); at += piece) splitter.feed(text.substr(at, piece));
  splitter.finish();
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? 1 : (data[0] < 128 ? data[0] : static_cast<std::size_t>(data[0]) * 8);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto messages = split(text, piece);
  if (messages != split(text, text.size() + 1)) fuzz::fail("the messages depend on how the text came");

  std::size_t kept = 0;
  for (const auto& message : messages) {
    if (message.empty() || message.size() > snoopserve::kMaxMessage) fuzz::fail("a message of no size or too long");
    if (message == "\n") continue;
    if (message.find('\n') != std::string::npos) fuzz::fail("a message holds a line feed");
    kept += message.size();
  }
  // The bytes that are no part of a message: each line feed, the carriage
  // return just before it, and one at the very end.
  std::size_t dropped = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') dropped += (i > 0 && text[i - 1] == '\r') ? 2 : 1;
  }
  if (!text.empty() && text.back() == '\r') ++dropped;
  if (kept + dropped != text.size()) fuzz::fail("the messages lost or made up bytes of the text");
  return 0;
}
