#include "common/exec.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/dos_path.h"

extern char** environ;

namespace dos {

namespace {

bool names_a_path(std::string_view name) {
  return has_drive(name) || name.find_first_of("\\/") != std::string_view::npos;
}

// PATH, or the system's default search path when it is not set.
std::string search_path() {
  if (const char* path = std::getenv("PATH")) return path;
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  std::string fallback(size, '\0');
  if (size > 0) ::confstr(_CS_PATH, fallback.data(), size);
  while (!fallback.empty() && fallback.back() == '\0') fallback.pop_back();
  return fallback;
}

// A group of its own, and an end when the parent dies (which may have
// happened already), in the child before exec.
bool into_own_group(pid_t parent) {
  if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  if (::getppid() == parent) return true;
  errno = ESRCH;
  return false;
}

// Standard input from /dev/null, in the child before exec.
bool input_from_null() {
  const int fd = ::open("/dev/null", O_RDONLY);
  if (fd < 0) return false;
  if (fd != STDIN_FILENO) {
    if (::dup2(fd, STDIN_FILENO) < 0) return false;
    ::close(fd);
  }
  return true;
}

// Starts one file, in the options' directory and under their file size
// limit; 0 with the child's id, or the errno of the failure. The child tells a
// failed change of directory or exec through a pipe that closes on exec.
int spawn(const std::string& file, const std::vector<std::string>& words, const ProgramOptions& options, pid_t& child) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();
  struct rlimit limit {};
  bool lower_limit = false;
  if (options.file_size_limit > 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    const auto wanted = static_cast<rlim_t>(options.file_size_limit);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted) {
      limit.rlim_cur = wanted;
      lower_limit = true;
    }
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return error;
  }
  if (child == 0) {
    int error = 0;
    if (options.own_process_group && !into_own_group(parent)) error = errno;
    else if (options.null_input && !input_from_null()) error = errno;
    else if (directory != nullptr && ::chdir(directory) != 0) error = errno;
    else if (lower_limit && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) error = errno;
    else {
      ::execve(file.c_str(), argv.data(), environ);
      error = errno;
    }
    [[maybe_unused]] const ssize_t told = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  // Both sides set the group, so it stands before either goes on.
  if (options.own_process_group) ::setpgid(child, child);
  ::close(report[1]);
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof error)) return 0;
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return error;
}

// The file a name found along PATH or given as a path stands for, absolute
// when the program is to run in another directory.
std::string runnable(std::string file, const ProgramOptions& options) {
  if (options.directory.empty() || file.empty() || file.front() == '/') return file;
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return file;
  return std::string(here) + "/" + file;
}

// Tries each absolute PATH directory until a start succeeds or fails for a
// reason other than the file not being there. A file found but not executable
// is reported when no later directory has the program either.
int spawn_along_path(const std::string& name, const std::vector<std::string>& words, const ProgramOptions& options,
                     pid_t& child) {
  const std::string path = search_path();
  int failure = ENOENT;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string directory = path.substr(start, end - start);
    start = end + 1;
    if (directory.empty() || directory.front() != '/') continue;
    const auto file = resolve(directory + "/" + name);
    if (!file || ::access(file->c_str(), F_OK) != 0) continue;  // no start attempt where nothing is
    const int error = spawn(*file, words, options, child);
    if (error == 0) return 0;
    if (error == EACCES) {
      failure = EACCES;
      continue;
    }
    if (error != ENOENT && error != ENOTDIR) return error;
  }
  return failure;
}

// Stops the program: its whole group when it has one of its own.
void stop(pid_t child, const ProgramOptions& options) { ::kill(options.own_process_group ? -child : child, SIGKILL); }

// Waits for the program; with a watch or a time limit, polls it (every 2 ms
// at first, then less often, up to every 20 ms) and stops it when the watch
// says so or the time is up. A program with a group of its own is seen to
// end before it is reaped, so that what it left running in the group is
// stopped while the group's number cannot be taken by another.
int wait_for(pid_t child, const ProgramOptions& options, ProgramOutcome& outcome) {
  const bool polled = options.keep_going || options.time_limit.count() > 0;
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  useconds_t delay = 2000;
  for (;;) {
    const bool poll = polled && !outcome.stopped && !outcome.timed_out;
    siginfo_t info{};
    const int flags = WEXITED | WNOWAIT | (poll ? WNOHANG : 0);
    if (::waitid(P_PID, static_cast<id_t>(child), &info, flags) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (info.si_pid == child) break;
    if (options.keep_going && !options.keep_going()) {
      outcome.stopped = true;
      stop(child, options);
      continue;
    }
    if (options.time_limit.count() > 0 && std::chrono::steady_clock::now() >= deadline) {
      outcome.timed_out = true;
      stop(child, options);
      continue;
    }
    ::usleep(delay);
    delay = std::min<useconds_t>(delay * 2, 20000);
  }
  if (options.own_process_group) ::kill(-child, SIGKILL);
  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return kCauseKilled * 256;
  }
  const auto milliseconds = [](const timeval& time) {
    return static_cast<std::uint64_t>(time.tv_sec) * 1000 + static_cast<std::uint64_t>(time.tv_usec) / 1000;
  };
  outcome.cpu_milliseconds = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return program_value_from_wait_status(status);
}

}  // namespace

int exec_error_from_errno(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kExecFileNotFound;
    case E2BIG: return kExecArgumentListTooLong;
    case ENOEXEC:
    case EACCES:
    case EISDIR:
    case ELIBBAD:
    case ETXTBSY: return kExecFormatError;
    case ENOMEM: return kExecNotEnoughMemory;
    case EINVAL: return kExecInvalidArgument;
    default: return kExecOtherError;
  }
}

std::string_view exec_error_text(int error) {
  switch (error) {
    case kExecFileNotFound: return "Path or file name too long";
    case kExecArgumentListTooLong: return "Argument list too long";
    case kExecFormatError: return "Exec format error";
    case kExecNotEnoughMemory: return "Not enough memory";
    case kExecInvalidArgument: return "Invalid argument";
    default: return "Unspecified Error";
  }
}

int program_value_from_wait_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status) & 0xFF;
  if (WIFSIGNALED(wait_status)) {
    const int signal = WTERMSIG(wait_status);
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
                       signal == SIGTRAP || signal == SIGSYS || signal == SIGABRT;
    return (fault ? kCauseTrap : kCauseKilled) * 256 + (signal & 0xFF);
  }
  return kCauseKilled * 256;
}

ProgramOutcome execute_program(const std::vector<std::string>& words, const ProgramOptions& options) {
  ProgramOutcome outcome;
  if (words.empty() || words.front().empty()) {
    outcome.error = kExecInvalidArgument;
    return outcome;
  }
  std::fflush(nullptr);
  const std::string& name = words.front();
  pid_t child = 0;
  int error = 0;
  if (names_a_path(name)) {
    const auto file = resolve(name);
    error = file ? spawn(runnable(*file, options), words, options, child) : ENOENT;
  } else {
    outcome.searched = true;
    error = spawn_along_path(name, words, options, child);
  }
  if (error != 0) {
    outcome.error = exec_error_from_errno(error);
    outcome.system_error = error;
    return outcome;
  }
  outcome.started = true;
  outcome.value = wait_for(child, options, outcome);
  return outcome;
}

std::string start_failure_cause(const ProgramOutcome& outcome) {
  switch (outcome.system_error) {
    case ENOENT:
    case ENOTDIR: return outcome.searched ? "not found on PATH" : "no such file";
    case EACCES: return "permission denied (not executable, or a directory on the way is closed)";
    case ENOEXEC: return "not an executable (a script needs a #! line)";
    case EISDIR: return "it is a directory";
    default: return std::strerror(outcome.system_error);
  }
}

}  // namespace dos
