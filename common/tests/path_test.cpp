/*
 * Tests how DOS-style names are turned into Linux paths and what the file calls do with the
 * result. Each component is matched without regard to case, and fopen, open, rename, remove and
 * exists must agree on the file a name means, so that no second file differing only in case
 * appears. Later tests cover which kinds of file may be opened: directories, named pipes and
 * devices get a set errno instead of a handle that blocks. Opens that might block run in a second
 * thread under a time limit.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <unistd.h>
#include <utility>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "e2e/sandbox.h"

namespace {

// Meant for text: each fgets chunk is appended as a C string, so a zero byte would cut its chunk
// short.
std::string read_all(std::FILE* f) {
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, f) != nullptr) text += buffer;
  return text;
}

class PathTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  // The root keeps its slashes and the tail brings backslashes, so one path holds both separators.
  std::string at(const std::string& dos_relative) const { return box.root().string() + "\\" + dos_relative; }
};

TEST_F(PathTest, OpensExistingNamesWithoutRegardToCaseInEveryComponent) {
  box.write("Msgs/Echo/5.msg", "five");
  std::FILE* f = dos::fopen(at("MSGS\\ECHO\\5.MSG"), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), "five");
  std::fclose(f);
  EXPECT_TRUE(dos::exists(at("msgs/echo/5.Msg")));
  EXPECT_TRUE(dos::is_existing_directory(at("MSGS\\ECHO")));
  EXPECT_FALSE(dos::exists(at("MSGS\\ECHO\\6.MSG")));
  // The result carries the stored spelling of each component, not the one asked for.
  EXPECT_EQ(dos::resolve(at("MSGS\\ECHO\\5.MSG")), (box.root() / "Msgs/Echo/5.msg").string());
}

TEST_F(PathTest, ExactMatchWinsOverOtherCase) {
  box.write("file.txt", "lower");
  box.write("FILE.TXT", "upper");
  std::FILE* f = dos::fopen(at("FILE.TXT"), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), "upper");
  std::fclose(f);
  // Without an exact match the choice does not depend on directory order.
  EXPECT_EQ(dos::resolve(at("File.Txt")), (box.root() / "FILE.TXT").string());
}

TEST_F(PathTest, CreatingOverAnotherCaseReusesTheFile) {
  box.write("nodelist.bbs", "old contents");
  // Mode "wb" truncates the file found under the other case. Creating NODELIST.BBS beside it would
  // leave two files that a DOS name cannot tell apart.
  std::FILE* f = dos::fopen(at("NODELIST.BBS"), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(box.list(), std::vector<std::string>{"nodelist.bbs"});
  EXPECT_EQ(box.read("nodelist.bbs"), "new");

  // Without O_CREAT this can succeed only if the stored lower-case name is found.
  const int fd = dos::open(at("NODELIST.BBS"), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  EXPECT_EQ(box.list(), std::vector<std::string>{"nodelist.bbs"});
}

TEST_F(PathTest, NewFilesKeepTheNameAsFormed) {
  std::FILE* f = dos::fopen(at("NODELIST.FON"), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(box.list(), std::vector<std::string>{"NODELIST.FON"});
}

TEST_F(PathTest, RenameAndDeleteResolveTheSameWay) {
  box.write("7.Msg", "seven");
  // The old name is found as 7.Msg, and the new one is stored as written.
  ASSERT_EQ(dos::rename(at("7.MSG"), at("3.MSG")), 0);
  EXPECT_EQ(box.list(), std::vector<std::string>{"3.MSG"});
  EXPECT_EQ(box.read("3.MSG"), "seven");

  box.write("4.msg", "four");
  errno = 0;
  EXPECT_EQ(dos::rename(at("3.msg"), at("4.MSG")), -1) << "an existing target is not replaced";
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(box.read("4.msg"), "four");

  // The target name matches the source file itself, so it must not count as an existing target and
  // give EEXIST as above.
  EXPECT_EQ(dos::rename(at("4.msg"), at("4.MSG")), 0) << "a change of case is a rename";
  EXPECT_EQ(box.list(), (std::vector<std::string>{"3.MSG", "4.MSG"}));

  EXPECT_EQ(dos::remove(at("3.msg")), 0);
  EXPECT_EQ(dos::remove(at("3.msg")), -1);
  EXPECT_EQ(box.list(), std::vector<std::string>{"4.MSG"});
}

TEST_F(PathTest, ADirectoryIsNotAFileThatOpens) {
  box.mkdir("Msgs");
  // Linux itself lets a directory be opened for reading and fails only at the first read, so
  // EISDIR at the open needs a check of its own.
  for (const char* mode : {"r", "rb", "r+b", "a"}) {
    errno = 0;
    EXPECT_EQ(dos::fopen(at("MSGS"), mode), nullptr) << mode;
    EXPECT_EQ(errno, EISDIR) << mode;
  }
  EXPECT_EQ(dos::open(at("msgs"), O_RDONLY), -1);
  EXPECT_EQ(errno, EISDIR);
}

// Opens for reading never wait on what is not a regular file: a named pipe
// without a writer and a device are refused at once, in every reading mode.
// Should an open still wait, the pipe is opened once for writing after a few
// seconds to set it free, and the test fails.
TEST_F(PathTest, OnlyARegularFileOpensForReading) {
  ASSERT_EQ(::mkfifo(box.path("PIPE.MSG").c_str(), 0600), 0);
  // The open runs in a second thread, because an open that waits on the pipe would otherwise hang
  // the whole test run.
  const auto refused_at_once = [&](const std::string& name, auto open_it) {
    auto pending = std::async(std::launch::async, [&] {
      errno = 0;
      const bool opened = open_it();
      // errno belongs to the thread, so it has to travel back with the result. It is read after
      // the open has finished.
      return std::pair(opened, errno);
    });
    // After five seconds the open counts as stuck. Opening the other end frees it; without that,
    // pending.get() below would wait forever.
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << name << " waits for a writer";
      const int writer = ::open(box.path("PIPE.MSG").c_str(), O_WRONLY);
      if (writer >= 0) ::close(writer);
    }
    const auto [opened, error] = pending.get();
    EXPECT_FALSE(opened) << name;
    EXPECT_EQ(error, ENXIO) << name;
  };
  for (const std::string& name : {at("pipe.msg"), std::string("/dev/null"), std::string("/dev/zero")}) {
    // "a+b" and "w+" are here because they read as well as write.
    for (const char* mode : {"r", "rb", "r+", "r+b", "a+b", "w+"}) {
      refused_at_once(name + " " + mode, [&] {
        std::FILE* f = dos::fopen(name, mode);
        if (f != nullptr) std::fclose(f);
        return f != nullptr;
      });
    }
    // Linux would open a pipe at once with O_RDWR or with O_RDONLY | O_NONBLOCK, so for these
    // flags the refusal has to come from the kind of file, not from a wait cut short.
    for (const int flags : {O_RDONLY, O_RDWR, O_RDONLY | O_NONBLOCK}) {
      refused_at_once(name + " flags " + std::to_string(flags), [&] {
        const int fd = dos::open(name, flags);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
      });
    }
  }
  // Writing is not reading: output may still go to a device.
  std::FILE* sink = dos::fopen("/dev/null", "wb");
  EXPECT_NE(sink, nullptr);
  if (sink != nullptr) std::fclose(sink);
}

// An output name made a named pipe is refused at once, with or without a
// reader on the other end; a device still takes output, and every handle
// blocks unless asked not to.
TEST_F(PathTest, AnOpenForWritingTakesNoNamedPipe) {
  ASSERT_EQ(::mkfifo(box.path("NODELIST.BBS").c_str(), 0600), 0);
  // Returns the handle and the errno of the opening thread. The caller owns the handle and must
  // close it when it is not -1.
  const auto open_for_writing = [&](const std::string& name) {
    auto pending = std::async(std::launch::async, [&] {
      errno = 0;
      const int fd = dos::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      return std::pair(fd, errno);
    });
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << name << " waits for a reader";
      // Opening the read end with O_NONBLOCK does not wait, and it releases a writer stuck on the
      // other end.
      const int reader = ::open(box.path("NODELIST.BBS").c_str(), O_RDONLY | O_NONBLOCK);
      if (reader >= 0) ::close(reader);
    }
    return pending.get();
  };
  const auto [alone, alone_error] = open_for_writing(at("nodelist.bbs"));
  EXPECT_EQ(alone, -1);
  EXPECT_EQ(alone_error, ENXIO);
  // With a reader present even a plain open for writing would succeed, so the ENXIO that follows
  // shows that the pipe is refused for what it is.
  const int reader = ::open(box.path("NODELIST.BBS").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto [read_by_someone, read_error] = open_for_writing(at("nodelist.bbs"));
  EXPECT_EQ(read_by_someone, -1);
  EXPECT_EQ(read_error, ENXIO);
  ::close(reader);
  // One name is a device, the other a file that does not exist yet and is created by O_CREAT.
  for (const std::string& name : {std::string("/dev/null"), at("OUT.TXT")}) {
    const auto [fd, error] = open_for_writing(name);
    ASSERT_GE(fd, 0) << name << ": " << error;
    // F_GETFL reads the flags the handle really has, so an O_NONBLOCK used while opening and left
    // set would show here.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << name;
    ::close(fd);
  }
}

TEST_F(PathTest, AReadHandleBlocksUnlessAskedNotTo) {
  box.write("FILE.TXT", "text");
  for (const int flags : {O_RDONLY, O_RDWR, O_RDONLY | O_NONBLOCK}) {
    const int fd = dos::open(at("file.txt"), flags);
    ASSERT_GE(fd, 0) << flags;
    // Expects 0 for the first two flag values and O_NONBLOCK for the third.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, flags & O_NONBLOCK) << flags;
    ::close(fd);
  }
}

TEST_F(PathTest, UnmappedDriveIsPathNotFound) {
  ::unsetenv("DOSDRIVE_Q");
  EXPECT_EQ(dos::resolve("Q:\\ANY\\FILE"), std::nullopt);
  errno = 0;
  EXPECT_EQ(dos::fopen("Q:\\ANY\\FILE", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(dos::exists("Q:\\ANY"));
  // Unlike resolve, native_path still gives a string for an unmapped drive: the letter stays and
  // the backslashes become slashes.
  EXPECT_EQ(dos::native_path("Q:\\ANY\\FILE"), "Q:/ANY/FILE");
}

}  // namespace
