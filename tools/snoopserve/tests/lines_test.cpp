// Cutting input into snoop messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines.h"

namespace {

// Feeds chunks to a LineSplitter and compares the messages that reach its sink with the expected
// ones. split() does this for both tests; with `finish` false it leaves out the end of input, so
// only what feed() sends by itself is seen.
std::vector<std::string> split(const std::vector<std::string>& chunks, bool finish = true) {
    std::vector<std::string> out;
    snoopserve::LineSplitter s([&](std::string m) { out.push_back(std::move(m)); });
    for (const std::string& c : chunks) s.feed(c);
    if (finish) s.finish();
    return out;
}

TEST(LineSplitter, OneMessagePerLineWhateverTheChunks) {
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> messages;
    };
    // Cut at 511 and 1022, which leaves a last piece of 78 bytes.
    const std::string long_line(1100, 'x');
    // Exactly one full message. With a carriage return after it the splitter holds 512 bytes and
    // must wait for the next chunk instead of sending a piece.
    const std::string full(511, 'z');
    const Case cases[] = {
        {{"one\ntwo\n"}, {"one", "two"}},
        {{"o", "ne\nt", "wo", "\n"}, {"one", "two"}},
        {{"dos\r\nline\r\n"}, {"dos", "line"}},
        {{"a\n\nb\n"}, {"a", "\n", "b"}},  // an empty line is a line feed
        {{"\r\n"}, {"\n"}},
        {{"no end"}, {"no end"}},  // the last line without its line end
        {{"!marked\n  !not\n"}, {"!marked", "  !not"}},
        {{long_line + "\n"}, {long_line.substr(0, 511), long_line.substr(511, 511), long_line.substr(1022)}},
        {{full + "\r", "\n"}, {full}},  // CR and LF in different chunks
        {{full + full + "\r", "\n"}, {full, full}},
        {{std::string("bin\0\x01\xff", 6) + "\n"}, {std::string("bin\0\x01\xff", 6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunks.front().substr(0, 20));
        EXPECT_EQ(split(c.chunks), c.messages);
    }
}

TEST(LineSplitter, ALineThatNeverEndsIsSentInFullPiecesAsItGrows) {
    // Of 1200 bytes, 1022 come out as two pieces; the other 178 stay in the splitter.
    const std::vector<std::string> got = split({std::string(600, 'y'), std::string(600, 'y')}, false);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 511u);
    EXPECT_EQ(got[1].size(), 511u);
}

}  // namespace
