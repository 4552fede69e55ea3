/*
 * Tests the seam through which file changes and syncs pass, so that a chosen one can be made to
 * fail or to end the process. A FaultPlan sets the plan for its scope, and the dos:: calls that
 * follow are numbered from 1 in the order they run. Changes (rename, remove, positioned write) and
 * syncs have separate counters, so the order of calls in a test decides which one its plan hits.
 * The last test checks rename_exact itself, with no fault planned.
 */
#include "common/fault_seam.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "e2e/sandbox.h"
#include "support/fault_plan.h"

namespace {

using fault_test::FaultPlan;

std::string path_in(const e2e::Sandbox& box, const char* name) { return box.path(name).string(); }

TEST(FaultSeam, UnsetCountsEveryKindOfChangeAndChangesHappen) {
  // A null plan injects nothing, but the counting still goes on.
  FaultPlan plan(nullptr);
  e2e::Sandbox box;
  box.write("A.TXT", "aaaa");
  box.write("B.TXT", "bbbb");
  ASSERT_EQ(dos::rename(path_in(box, "A.TXT"), path_in(box, "C.TXT")), 0);
  ASSERT_EQ(dos::rename_exact(path_in(box, "C.TXT"), path_in(box, "D.TXT")), 0);
  ASSERT_EQ(dos::remove(path_in(box, "B.TXT")), 0);
  const int fd = dos::open(path_in(box, "D.TXT"), O_RDWR);
  ASSERT_GE(fd, 0);
  // Two bytes go in at offset 1, so "aaaa" becomes "aXYa".
  EXPECT_EQ(dos::write_at(fd, "XY", 2, 1), 2);
  ::close(fd);
  // Two renames, one remove and one write make 4. Opening the file and filling the sandbox with
  // box.write do not count.
  EXPECT_EQ(dos::fault::changes_counted(), 4);
  EXPECT_EQ(box.read("D.TXT"), "aXYa");
  EXPECT_FALSE(box.exists("B.TXT"));
}

TEST(FaultSeam, FailMakesTheChosenChangeFailWithItsErrnoAndNothingElse) {
  struct Case {
    const char* plan;
    int error;
  };
  // The remove of 1.MSG is change 1, the rename is change 2 and fails, and the remove of 3.MSG is
  // change 3.
  for (const Case& c : {Case{"fail:2:ENOSPC", ENOSPC}, Case{"fail:2:EIO", EIO}, Case{"fail:2:EACCES", EACCES}}) {
    SCOPED_TRACE(c.plan);
    FaultPlan plan(c.plan);
    e2e::Sandbox box;
    box.write("1.MSG", "one");
    box.write("2.MSG", "two");
    box.write("3.MSG", "three");
    EXPECT_EQ(dos::remove(path_in(box, "1.MSG")), 0);
    // Cleared so that the value checked below can come only from the rename.
    errno = 0;
    EXPECT_EQ(dos::rename(path_in(box, "2.MSG"), path_in(box, "4.MSG")), -1);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(box.read("2.MSG"), "two") << "a failed change does not happen";
    EXPECT_FALSE(box.exists("4.MSG"));
    EXPECT_EQ(dos::remove(path_in(box, "3.MSG")), 0) << "only the chosen change fails";
    EXPECT_FALSE(box.exists("1.MSG"));
    EXPECT_FALSE(box.exists("3.MSG"));
  }
}

TEST(FaultSeam, FailedPositionedWriteLeavesTheBytes) {
  FaultPlan plan("fail:1:ENOSPC");
  e2e::Sandbox box;
  box.write("5.MSG", "header and body");
  const int fd = dos::open(path_in(box, "5.MSG"), O_RDWR);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_EQ(dos::write_at(fd, "HEADER", 6, 0), -1);
  EXPECT_EQ(errno, ENOSPC);
  // The same write again is change 2, which the plan does not name, so it goes through on the same
  // handle.
  EXPECT_EQ(dos::write_at(fd, "HEADER", 6, 0), 6);
  ::close(fd);
  EXPECT_EQ(box.read("5.MSG"), "HEADER and body");
}

TEST(FaultSeam, FsyncFailsTheChosenSyncOnlyAndChangesKeepTheirNumbers) {
  struct Case {
    const char* plan;
    int error;
  };
  for (const Case& c : {Case{"fsync:2:EIO", EIO}, Case{"fsync:2:ENOSPC", ENOSPC}}) {
    SCOPED_TRACE(c.plan);
    FaultPlan plan(c.plan);
    e2e::Sandbox box;
    box.write("1.MSG", "one");
    const int fd = dos::open(path_in(box, "1.MSG"), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos::write_at(fd, "ONE", 3, 0), 3);
    // fsync and syncfs share one counter: this is sync 1, the syncfs below is sync 2 and fails,
    // and the last fsync is sync 3.
    EXPECT_EQ(dos::fault::fsync(fd), 0);
    errno = 0;
    EXPECT_EQ(dos::fault::syncfs(fd), -1) << "the second sync, of either kind";
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(dos::fault::fsync(fd), 0) << "only the chosen sync fails";
    ::close(fd);
    // The failed sync is counted too.
    EXPECT_EQ(dos::fault::syncs_counted(), 3);
    EXPECT_EQ(dos::fault::changes_counted(), 1) << "a sync is no file change";
    EXPECT_EQ(box.read("1.MSG"), "ONE");
  }
}

TEST(FaultSeam, DirectorySyncIsOneSyncAndSaysWhyItFailed) {
  FaultPlan plan("fsync:2:EIO");
  e2e::Sandbox box;
  EXPECT_TRUE(dos::sync_directory(box.root().string()));
  errno = 0;
  EXPECT_FALSE(dos::sync_directory(box.root().string())) << "the second sync fails as planned";
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(dos::sync_directory("")) << "empty: the current directory";
  errno = 0;
  EXPECT_FALSE(dos::sync_directory(path_in(box, "missing")));
  EXPECT_EQ(errno, ENOENT);
  // The two syncs of the sandbox root and the one of the current directory make 3.
  EXPECT_EQ(dos::fault::syncs_counted(), 3) << "a directory that cannot be opened makes no sync";
  EXPECT_EQ(dos::fault::changes_counted(), 0);
}

TEST(FaultSeam, StopEndsTheProcessRightAfterTheChosenChange) {
  e2e::Sandbox box;
  box.write("1.MSG", "one");
  box.write("2.MSG", "two");
  box.write("3.MSG", "three");
  // The block runs in a child process, so the stop does not end the test run and the plan is set
  // only in the child. The files are on disk, where the parent can look at them afterwards.
  // std::exit(0) is reached only if the stop does not come.
  EXPECT_EXIT(
      {
        FaultPlan plan("stop:2");
        dos::remove(path_in(box, "1.MSG"));
        dos::rename(path_in(box, "2.MSG"), path_in(box, "4.MSG"));
        dos::remove(path_in(box, "3.MSG"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(dos::fault::kFaultStopStatus), "");
  EXPECT_FALSE(box.exists("1.MSG"));
  EXPECT_EQ(box.read("4.MSG"), "two") << "the second change happened before the stop";
  EXPECT_EQ(box.read("3.MSG"), "three") << "nothing after it";
}

TEST(FaultSeam, UnreadableValuesAreIgnored) {
  // These include a missing number, number 0, text after the number (stop:1x), a missing errno, an
  // unknown word, and ENOENT, which a fail plan does not take.
  for (const char* value :
       {"stop", "stop:0", "stop:x", "fail:1", "fail:1:ENOENT", "halt:1", "stop:1x", "fsync:1", "fsync:0:EIO"}) {
    SCOPED_TRACE(value);
    e2e::Sandbox box;
    box.write("1.MSG", "one");
    // Capturing starts before the plan is set, so the complaint is caught whether it comes then or
    // at the first change.
    testing::internal::CaptureStderr();
    FaultPlan plan(value);
    EXPECT_EQ(dos::remove(path_in(box, "1.MSG")), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DOS_FAULT"), std::string::npos);
    EXPECT_FALSE(box.exists("1.MSG"));
  }
}

TEST(RenameExact, KeepsTheNewNameAsWrittenAndNeverReplaces) {
  FaultPlan plan(nullptr);
  e2e::Sandbox box;
  box.write("4.Msg", "four");
  box.write("5.MSG", "five");
  errno = 0;
  EXPECT_EQ(dos::rename_exact(path_in(box, "4.Msg"), path_in(box, "5.MSG")), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(box.read("5.MSG"), "five");
  // The file is stored as 4.Msg and is found as 4.MSG, while the new name is taken exactly as
  // given.
  EXPECT_EQ(dos::rename_exact(path_in(box, "4.MSG"), path_in(box, "3.MSG")), 0) << "the old name resolves";
  EXPECT_EQ(box.list(), (std::vector<std::string>{"3.MSG", "5.MSG"}));
  EXPECT_EQ(box.read("3.MSG"), "four");
}

}  // namespace
