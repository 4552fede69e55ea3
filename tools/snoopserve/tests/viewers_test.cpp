// A viewer's queue: bounded whatever is pushed, the greeting always first, the
// oldest lines dropped for one marker line that counts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewers.h"

namespace {

using snoopserve::Viewers;

std::vector<std::string> drain(Viewers::Queue& q) {
    std::vector<std::string> out;
    for (; !q.empty(); q.pop()) out.push_back(q.front());
    return out;
}

TEST(ViewerQueue, HoldsEverythingWhileItFits) {
    Viewers::Queue q("hello");
    q.push("one");
    q.push("two");
    EXPECT_EQ(drain(q), (std::vector<std::string>{"hello", "one", "two"}));
    EXPECT_EQ(q.bytes(), 0u);
}

TEST(ViewerQueue, AViewerFarBehindLosesItsOldestLinesForOneMarker) {
    struct Case {
        std::size_t size;  // of each line pushed
        std::size_t pushed;
        bool greeting_sent;  // the greeting went out before the flood
    };
    const Case cases[] = {{511, 10000, false}, {0, 100000, false}, {100, 50000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Viewers::Queue q("greeting");
        if (c.greeting_sent) q.pop();
        for (std::size_t i = 0; i < c.pushed; ++i) {
            std::string line = std::to_string(i);
            line.resize(std::max(c.size, line.size()), 'x');
            q.push(line);
            ASSERT_LE(q.bytes(), Viewers::kQueueBytes + 200) << "after line " << i;
        }
        const std::vector<std::string> got = drain(q);
        std::size_t at = 0;
        if (!c.greeting_sent) {
            EXPECT_EQ(got.at(at++), "greeting");
        }
        // One marker, then the newest lines in order, up to the last one.
        std::size_t kept = got.size() - at - 1;
        EXPECT_EQ(got.at(at), Viewers::marker(c.pushed - kept));
        for (std::size_t i = 1; i <= kept; ++i) {
            const std::string want = std::to_string(c.pushed - kept + i - 1);
            ASSERT_EQ(got[at + i].substr(0, want.size()), want);
        }
        EXPECT_GT(kept, 100u);
    }
}

TEST(ViewerQueue, AMarkerSentStartsTheCountAgain) {
    Viewers::Queue q("greeting");
    const std::string line(511, 'a');
    const std::size_t fill = Viewers::kQueueBytes / (line.size() + Viewers::kMessageCost);
    for (std::size_t i = 0; i < fill + 5; ++i) q.push(line);
    q.pop();  // the greeting
    std::size_t lines = q.size() - 1;
    EXPECT_EQ(q.front(), Viewers::marker(fill + 5 - lines));
    q.pop();
    for (std::size_t i = 0; i < 3; ++i) q.push(line);
    // Over the bound again: a new marker at the front, counting from 0.
    EXPECT_EQ(q.front(), Viewers::marker(lines + 3 - (q.size() - 1)));
    EXPECT_EQ(Viewers::marker(1), "!snoopserve: 1 line left out here; this viewer fell behind");
}

}  // namespace
