#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/drives.h"
#include "common/exec.h"
#include "e2e/sandbox.h"

namespace {

namespace fs = std::filesystem;

// A sandbox with a bin/ directory at the front of PATH; the process's PATH,
// working directory and drive table are restored after each test.
class ExecTest : public testing::Test {
 protected:
  e2e::Sandbox box;
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  fs::path saved_cwd = fs::current_path();

  void SetUp() override {
    box.mkdir("bin");
    ::setenv("PATH", (box.path("bin").string() + ":" + saved_path).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path.c_str(), 1);
    fs::current_path(saved_cwd);
    ::unsetenv("DOSDRIVE_X");
    dos::reset_drives();
  }

  // Writes a script and makes it executable (or not).
  void script(const fs::path& relative, const std::string& body, bool executable = true) {
    const fs::path file = box.write(relative, body);
    fs::permissions(file, executable ? fs::perms(0755) : fs::perms(0644));
  }

  // A script that writes each of its arguments after the program name on a
  // line of args.txt (a script does not see its argument 0).
  void recorder(const fs::path& relative) {
    script(relative, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + box.path("args.txt").string() +
                         "\"\nexit 0\n");
  }
};

TEST_F(ExecTest, ArgumentsArriveAsTheyAreWithoutAShell) {
  recorder("bin/recorder");
  const std::vector<std::string> words{"recorder", "a b", "$(touch pwned)", "*", ";", "'\"", "`id`"};
  const auto outcome = dos::execute_program(words);
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.value, 0);
  EXPECT_EQ(box.read("args.txt"), "a b\n$(touch pwned)\n*\n;\n'\"\n`id`\n");
  EXPECT_FALSE(box.exists("pwned"));
}

TEST_F(ExecTest, EnvironmentIsPassedOn) {
  script("bin/showenv", "#!/bin/sh\nprintf '%s' \"$TESSARON_PROBE\" > \"" + box.path("env.txt").string() + "\"\n");
  ::setenv("TESSARON_PROBE", "inbound 2:280/5", 1);
  const auto outcome = dos::execute_program({"showenv"});
  ::unsetenv("TESSARON_PROBE");
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(box.read("env.txt"), "inbound 2:280/5");
}

TEST_F(ExecTest, ValuesOfProgramsThatEndNormallyOrByASignal) {
  struct Case {
    const char* body;
    int value;
  } cases[] = {
      {"exit 0", 0},
      {"exit 2", 2},
      {"exit 255", 255},
      {"kill -KILL $$", 3 * 256 + 9},
      {"kill -TERM $$", 3 * 256 + 15},
      {"ulimit -c 0; kill -SEGV $$", 2 * 256 + 11},
      {"ulimit -c 0; kill -ABRT $$", 2 * 256 + 6},
  };
  for (const auto& c : cases) {
    script("bin/ender", std::string("#!/bin/sh\n") + c.body + "\n");
    const auto outcome = dos::execute_program({"ender"});
    ASSERT_TRUE(outcome.started) << c.body;
    EXPECT_EQ(outcome.value, c.value) << c.body;
  }
}

TEST_F(ExecTest, StartFailuresGiveTheirErrorNumberAndText) {
  script("bin/plain", "#!/bin/sh\nexit 0\n", false);
  script("bin/noshebang", "touch pwned\n");
  box.mkdir("bin/adirectory");
  struct Case {
    std::vector<std::string> words;
    int error;
    const char* text;
  } cases[] = {
      {{"no-such-archiver-here"}, dos::kExecFileNotFound, "Path or file name too long"},
      {{box.path("bin/missing").string()}, dos::kExecFileNotFound, "Path or file name too long"},
      {{"plain"}, dos::kExecFormatError, "Exec format error"},
      {{"noshebang"}, dos::kExecFormatError, "Exec format error"},
      {{box.path("bin/adirectory").string()}, dos::kExecFormatError, "Exec format error"},
      {{"true", std::string(300000, 'x')}, dos::kExecArgumentListTooLong, "Argument list too long"},
      {{""}, dos::kExecInvalidArgument, "Invalid argument"},
  };
  for (const auto& c : cases) {
    const auto outcome = dos::execute_program(c.words);
    EXPECT_FALSE(outcome.started) << c.words.front();
    EXPECT_EQ(outcome.error, c.error) << c.words.front();
    EXPECT_EQ(dos::exec_error_text(outcome.error), c.text) << c.words.front();
  }
  EXPECT_FALSE(box.exists("pwned"));
  EXPECT_EQ(dos::exec_error_text(dos::kExecOtherError), "Unspecified Error");
  EXPECT_EQ(dos::exec_error_from_errno(EPERM), dos::kExecOtherError);
  EXPECT_EQ(dos::exec_error_from_errno(ENOMEM), dos::kExecNotEnoughMemory);
}

TEST_F(ExecTest, SearchSkipsNonExecutablesAndTheCurrentDirectoryAndIgnoresCase) {
  box.mkdir("first");
  box.mkdir("here");
  script("first/recorder", "#!/bin/sh\nexit 9\n", false);  // found first, but cannot run
  recorder("bin/recorder");
  ::setenv("PATH", (box.path("first").string() + "::" + box.path("bin").string()).c_str(), 1);
  auto outcome = dos::execute_program({"RECORDER", "x"});
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(box.read("args.txt"), "x\n");

  // A program in the current directory is not found unless PATH names it.
  recorder("here/onlyhere");
  fs::current_path(box.path("here"));
  outcome = dos::execute_program({"onlyhere"});
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.error, dos::kExecFileNotFound);
}

// A relative PATH entry names a directory that depends on where the program
// runs (an unpacked file may wait there), so only absolute entries count; the
// failure says the program is not on PATH.
TEST_F(ExecTest, RelativePathEntriesAreNotSearched) {
  box.mkdir("here/bin");
  recorder("here/bin/onlyhere");
  fs::current_path(box.path("here"));
  for (const std::string& path : std::vector<std::string>{"bin", "./bin", "bin:" + saved_path}) {
    ::setenv("PATH", path.c_str(), 1);
    const auto outcome = dos::execute_program({"onlyhere"});
    EXPECT_FALSE(outcome.started) << path;
    EXPECT_EQ(outcome.error, dos::kExecFileNotFound) << path;
    EXPECT_EQ(dos::start_failure_cause(outcome), "not found on PATH") << path;
  }
  ::setenv("PATH", box.path("here/bin").c_str(), 1);
  EXPECT_TRUE(dos::execute_program({"onlyhere"}).started);
  EXPECT_EQ(dos::start_failure_cause(dos::execute_program({box.path("none").string()})), "no such file");
}

// The options: another working directory (a relative program name still
// means the file it names here), a file size limit the program cannot pass,
// and a watch that stops it.
TEST_F(ExecTest, WorkingDirectoryFileSizeLimitAndWatch) {
  box.mkdir("work");
  script("bin/where", "#!/bin/sh\npwd > where.txt\n");
  fs::current_path(box.root());
  dos::ProgramOptions options;
  options.directory = box.path("work").string();
  EXPECT_EQ(dos::execute_program({"bin/where"}, options).value, 0);
  EXPECT_EQ(box.read("work/where.txt"), box.path("work").string() + "\n");

  script("bin/writer", "#!/bin/sh\nexec head -c 10000 /dev/zero > big\n");
  options.file_size_limit = 4096;
  const auto limited = dos::execute_program({"writer"}, options);
  EXPECT_EQ(limited.signal, SIGXFSZ);
  EXPECT_LE(fs::file_size(box.path("work/big")), 4096u);

  script("bin/sleeper", "#!/bin/sh\nexec sleep 30\n");
  int looks = 0;
  dos::ProgramOptions watched;
  watched.keep_going = [&looks] { return ++looks < 3; };
  const auto start = std::chrono::steady_clock::now();
  const auto stopped = dos::execute_program({"sleeper"}, watched);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.signal, SIGKILL);
  EXPECT_EQ(looks, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Whether a process is still running (a zombie no parent reaped is not);
// looked at for up to two seconds, as a SIGKILL takes effect a moment later.
bool still_running(pid_t pid) {
  for (int look = 0; look < 200; ++look) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.rfind(')');
    if (state != std::string::npos && state + 2 < line.size() && line[state + 2] == 'Z') return false;
    ::usleep(10000);
  }
  return true;
}

// A program in a group of its own, with /dev/null as input: the time limit
// stops it with what it started, and what it leaves running when it ends is
// stopped as well. The processor time it used is told.
TEST_F(ExecTest, TimeLimitStopsTheWholeGroupAndInputIsNull) {
  fs::current_path(box.root());
  script("bin/hanger", "#!/bin/sh\nreadlink /proc/self/fd/0 > input.txt\nsleep 30 &\necho $! > hanging.pid\nwait\n");
  script("bin/leaver", "#!/bin/sh\nsleep 30 &\necho $! > left.pid\n");
  script("bin/spinner", "#!/bin/sh\nwhile :; do :; done\n");
  dos::ProgramOptions options;
  options.own_process_group = true;
  options.null_input = true;
  options.time_limit = std::chrono::milliseconds(500);
  const auto start = std::chrono::steady_clock::now();
  const auto hung = dos::execute_program({"hanger"}, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(hung.timed_out);
  EXPECT_EQ(hung.signal, SIGKILL);
  EXPECT_EQ(box.read("input.txt"), "/dev/null\n");
  EXPECT_FALSE(still_running(std::stoi(box.read("hanging.pid"))));

  const auto left = dos::execute_program({"leaver"}, options);
  EXPECT_FALSE(left.timed_out);
  EXPECT_EQ(left.value, 0);
  EXPECT_FALSE(still_running(std::stoi(box.read("left.pid"))));

  const auto busy = dos::execute_program({"spinner"}, options);
  EXPECT_TRUE(busy.timed_out);
  EXPECT_GT(busy.cpu_milliseconds, 0u);
  EXPECT_LT(hung.cpu_milliseconds, busy.cpu_milliseconds);
}

TEST_F(ExecTest, NamesWithSeparatorsOrADriveAreUsedAsGivenAfterMapping) {
  box.mkdir("Tools");
  recorder("Tools/Recorder");
  fs::current_path(box.root());
  ::setenv("DOSDRIVE_X", box.root().c_str(), 1);
  dos::reset_drives();
  for (const std::string& name : std::vector<std::string>{"./Tools/Recorder", "TOOLS\\RECORDER", "X:\\tools\\recorder",
                                                          box.path("Tools/Recorder").string()}) {
    const auto outcome = dos::execute_program({name, "1 " + name});
    ASSERT_TRUE(outcome.started) << name;
    EXPECT_EQ(box.read("args.txt"), "1 " + name + "\n");
  }
  const auto outcome = dos::execute_program({"Q:\\tools\\recorder"});
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.error, dos::kExecFileNotFound);
}

}  // namespace
