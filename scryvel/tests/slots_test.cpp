// The slot table with real processes: numbering, reuse, the seventeenth
// viewer, and viewers killed with SIGKILL.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e/held_child.h"
#include "e2e/sandbox.h"
#include "scryvel/slots.h"

namespace {

// One running stand-in viewer; its slot and the viewer count it saw.
class Viewer {
public:
    explicit Viewer(const std::string& runtime_dir) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
            ::execl(SCRYVEL_SLOT_HOLDER_BIN, SCRYVEL_SLOT_HOLDER_BIN, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        child_.hold(pid, in[1]);
        FILE* f = ::fdopen(out[0], "r");
        unsigned slot = 99, count = 99;
        if (f != nullptr && std::fscanf(f, "%u %u", &slot, &count) == 2) {
            slot_ = static_cast<int>(slot);
            count_ = static_cast<int>(count);
        }
        if (f != nullptr) std::fclose(f);
    }
    int slot() const { return slot_; }
    int count() const { return count_; }
    // Ends it normally (it leaves the table) and waits for it.
    void end() { child_.end(); }
    void kill() { child_.kill(); }

private:
    e2e::HeldChild child_;  // waits on its standard input
    int slot_ = -1;
    int count_ = -1;
};

class Slots : public ::testing::Test {
protected:
    std::unique_ptr<Viewer> start() { return std::make_unique<Viewer>(box_.root().string()); }
    e2e::Sandbox box_;
};

TEST_F(Slots, ViewersTakeTheFirstFreeSlotAndGiveItBack) {
    auto first = start();
    auto second = start();
    EXPECT_EQ(first->slot(), 1);
    EXPECT_EQ(first->count(), 1);
    EXPECT_EQ(second->slot(), 2);
    EXPECT_EQ(second->count(), 2);
    first->end();
    auto third = start();
    EXPECT_EQ(third->slot(), 1);  // slot 1 again, while 2 is still taken
    EXPECT_EQ(third->count(), 2);
    auto fourth = start();
    EXPECT_EQ(fourth->slot(), 3);
}

TEST_F(Slots, TheSeventeenthViewerRunsWithoutASlotAndLeavingLowersTheCount) {
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 1; i <= 16; ++i) {
        viewers.push_back(start());
        ASSERT_EQ(viewers.back()->slot(), i);
    }
    auto extra = start();
    EXPECT_EQ(extra->slot(), 0);
    EXPECT_EQ(extra->count(), 17);
    extra->end();
    viewers[4]->end();
    auto next = start();
    EXPECT_EQ(next->slot(), 5);
    EXPECT_EQ(next->count(), 16);
}

TEST_F(Slots, AKilledViewersSlotStaysTakenWhileOthersRunAndTheTableIsFreshOnceAllEnded) {
    auto survivor = start();
    auto killed = start();
    ASSERT_EQ(killed->slot(), 2);
    killed->kill();
    auto third = start();
    EXPECT_EQ(third->slot(), 3);  // 2 still taken by the killed viewer
    EXPECT_EQ(third->count(), 3);
    survivor->end();
    third->end();
    auto fresh = start();
    EXPECT_EQ(fresh->slot(), 1);
    EXPECT_EQ(fresh->count(), 1);
}

TEST_F(Slots, ATableThatCannotBeReachedGivesNoSlot) {
    // The runtime directory is open to others: the objects are refused.
    box_.mkdir("os2");
    ASSERT_EQ(::chmod(box_.path("os2").c_str(), 0777), 0);
    auto viewer = start();
    EXPECT_EQ(viewer->slot(), 0);
    EXPECT_EQ(viewer->count(), 0);
}

}  // namespace
