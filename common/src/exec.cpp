#include "common/exec.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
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

// Starts one file; 0 with the child's id, or the errno of the failure.
int spawn(const std::string& file, const std::vector<std::string>& words, pid_t& child) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return ::posix_spawn(&child, file.c_str(), nullptr, nullptr, argv.data(), environ);
}

// Tries each PATH directory until a start succeeds or fails for a reason other
// than the file not being there. A file found but not executable is reported
// when no later directory has the program either.
int spawn_along_path(const std::string& name, const std::vector<std::string>& words, pid_t& child) {
  const std::string path = search_path();
  int failure = ENOENT;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string directory = path.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    const auto file = resolve(directory + "/" + name);
    if (!file || ::access(file->c_str(), F_OK) != 0) continue;  // no start attempt where nothing is
    const int error = spawn(*file, words, child);
    if (error == 0) return 0;
    if (error == EACCES) {
      failure = EACCES;
      continue;
    }
    if (error != ENOENT && error != ENOTDIR) return error;
  }
  return failure;
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kCauseKilled * 256;
  }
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

ProgramOutcome execute_program(const std::vector<std::string>& words) {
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
    error = file ? spawn(*file, words, child) : ENOENT;
  } else {
    error = spawn_along_path(name, words, child);
  }
  if (error != 0) {
    outcome.error = exec_error_from_errno(error);
    return outcome;
  }
  outcome.started = true;
  outcome.value = wait_for(child);
  return outcome;
}

}  // namespace dos
