/*
 * Tests the directory lock against real directories in a sandbox, using a forked child as the
 * competing process.
 */
#include "common/dir_lock.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/sandbox.h"

namespace {

using Outcome = dos::DirectoryLock::Outcome;

// Whether a child process can take the lock on the directory.
Outcome outcome_in_child(const std::string& directory) {
  // The child reports its outcome as its exit status. _exit skips destructors, so the child does
  // not run the cleanup of lock objects copied from the parent. The wait means that the child, and
  // any lock it took, is gone before the result is compared.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const dos::DirectoryLock lock(directory);
    ::_exit(static_cast<int>(lock.outcome()));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<Outcome>(WEXITSTATUS(status));
}

TEST(DirectoryLock, OneHolderAtATimeAndFreedWithTheHolder) {
  e2e::Sandbox box;
  const std::string dir = box.root().string();
  {
    dos::DirectoryLock first(dir);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(outcome_in_child(dir), Outcome::Busy);
    // A second lock of the same process conflicts too.
    EXPECT_EQ(dos::DirectoryLock(dir).outcome(), Outcome::Busy);
    // Moving must hand the lock over without a gap in ownership: the child still finds it busy,
    // although the first object holds nothing.
    dos::DirectoryLock moved(std::move(first));
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(first.held());  // NOLINT(bugprone-use-after-move): a moved-from lock holds nothing
    EXPECT_EQ(outcome_in_child(dir), Outcome::Busy);
  }
  // The inner block has ended and destroyed the holder, so a child can now take the lock.
  EXPECT_EQ(outcome_in_child(dir), Outcome::Held);
}

TEST(DirectoryLock, AMissingDirectoryOrAFileFails) {
  e2e::Sandbox box;
  box.write("FILE.TXT", "x");
  const dos::DirectoryLock missing(box.path("NOWHERE").string());
  EXPECT_EQ(missing.outcome(), Outcome::Failed);
  EXPECT_EQ(missing.error(), ENOENT);
  const dos::DirectoryLock file(box.path("FILE.TXT").string());
  EXPECT_EQ(file.outcome(), Outcome::Failed);
  EXPECT_EQ(file.error(), ENOTDIR);
}

TEST(DirectoryLock, SameDirectoryComparesTheDirectoryNotItsSpelling) {
  e2e::Sandbox box;
  box.mkdir("IN");
  box.mkdir("OUT");
  const std::string in = box.path("IN").string();
  EXPECT_TRUE(dos::same_directory(in, in + "/."));
  EXPECT_TRUE(dos::same_directory(in, box.root().string() + "/OUT/../IN"));
  EXPECT_FALSE(dos::same_directory(in, box.path("OUT").string()));
  // GONE was never created; a directory that cannot be found counts as different.
  EXPECT_FALSE(dos::same_directory(in, box.path("GONE").string()));
}

}  // namespace
