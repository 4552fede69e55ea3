// Starting another program and waiting for it, as the DOS layer's "execute
// program" does. No shell is involved anywhere: the words go to the program as
// its argument vector, and the program's environment is this process's own.
//
// Finding the program: a name holding "\", "/" or a drive letter is used as
// given, after the DOS path mapping (drives, "\" as "/", names matched without
// regard to case). Any other name is looked for in each directory of PATH in
// turn (the system's default path when PATH is not set); only absolute PATH
// entries are searched: an empty or relative entry would name a directory
// that depends on where the program runs (where an unpacked file may be
// waiting), so it is skipped. A name is tried as it
// stands (Linux programs have no .com/.exe/.cmd), and a script with a "#!"
// line runs as itself; a file without one is not run at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// OS/2 error numbers of a failed start.
constexpr int kExecFileNotFound = 2;
constexpr int kExecArgumentListTooLong = 7;
constexpr int kExecFormatError = 8;
constexpr int kExecNotEnoughMemory = 12;
constexpr int kExecInvalidArgument = 22;
constexpr int kExecOtherError = 31;

// OS/2 termination causes of a program that did not end normally.
constexpr int kCauseTrap = 2;
constexpr int kCauseKilled = 3;

struct ProgramOutcome {
  bool started = false;
  int error = 0;           // when not started: one of the kExec... numbers above
  int system_error = 0;    // when not started: the errno of the failure
  bool searched = false;   // the name was looked for along PATH
  bool stopped = false;    // the watch below asked for the program to be stopped
  bool timed_out = false;  // it ran past the time limit below and was stopped
  // The processor time (user and system) the program used, its waited-for
  // children included, in milliseconds.
  std::uint64_t cpu_milliseconds = 0;
  int signal = 0;  // the signal that ended the program, or 0
  // When started: the low 8 bits of the exit status for a program that ended
  // normally; for one ended by a signal, the cause (trap for a fault signal,
  // killed for any other) times 256 plus the signal number's low 8 bits, so
  // never 0.
  int value = 0;
};

// How a program is run besides its words.
struct ProgramOptions {
  // Its working directory (empty: this process's own). The program file is
  // found before the change, so a relative program name means the same file.
  std::string directory;
  // The largest file it may write (RLIMIT_FSIZE; 0: no limit of ours). A lower
  // limit this process already has is kept, never raised.
  std::uint64_t file_size_limit = 0;
  // Asked every few milliseconds while the program runs; when it gives false
  // the program is stopped (SIGKILL) and the outcome says so.
  std::function<bool()> keep_going;
  // The longest the program may run (0: no limit); past it the program is
  // stopped (SIGKILL) and the outcome says so.
  std::chrono::milliseconds time_limit{0};
  // The program leads a process group of its own, and whatever it started
  // there is stopped with it: when it is stopped, and when it ends (nothing it
  // started outlives it). The program itself is also stopped when this
  // process dies.
  bool own_process_group = false;
  // Its standard input is /dev/null, not this process's (a terminal, or
  // cron's input), so a question it asks gets an end of file.
  bool null_input = false;
};

// Starts words[0] with all of words as its argument vector and waits until it
// ends. Standard output and standard error are flushed first, so what this
// process printed stands before what the program prints.
ProgramOutcome execute_program(const std::vector<std::string>& words, const ProgramOptions& options = {});

// The real cause of a start failure, for the sysop: "not found on PATH",
// "no such file", "permission denied", "not an executable", and so on.
std::string start_failure_cause(const ProgramOutcome& outcome);

// The text of a start failure: "Path or file name too long" for 2,
// "Argument list too long" for 7, "Exec format error" for 8, "Not enough
// memory" for 12, "Invalid argument" for 22, "Unspecified Error" otherwise.
std::string_view exec_error_text(int error);

// The OS/2 error number for the errno of a failed start.
int exec_error_from_errno(int error_number);

// The value of a wait status as execute_program reports it.
int program_value_from_wait_status(int wait_status);

}  // namespace dos
