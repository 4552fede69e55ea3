// Running the chosen archiver: the command template expanded, split into
// words at blanks, started without a shell, waited for.
//
// Placeholders: %1 the no-overwrite switch when overwriting is off, %2 the
// overwrite switch when it is on, %3 the full archive path, %4 the file
// list; "%" before any other character gives that character, and a "%" at
// the end is dropped. The archive path comes from outside (a bundle's name),
// so its blanks never split it: it always reaches the archiver as one word.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/exec.h"

namespace tessaron {

struct ArchiverCall {
  std::string overwrite_switch;
  std::string no_overwrite_switch;
  std::string command_template;
  std::string archive_path;
  std::string file_list;
  bool overwrite = false;
  // The archive as the archiver gets it (an absolute path, as it runs in
  // another directory); empty: archive_path, which is what the command shows.
  std::string archive_argument;
};

// The command line as shown, and its words.
struct CommandLine {
  std::string text;
  std::vector<std::string> words;
};

// The words hold the archive argument, the text shows the archive path.
CommandLine expand_command(const ArchiverCall& call);

// How a run starts an archiver and waits for it. The program's own starter
// forks and execs (dos::execute_program); a fuzz target gives one that
// unpacks in-process, so that a run costs no new process.
class ArchiverStarter {
 public:
  virtual ~ArchiverStarter() = default;
  virtual dos::ProgramOutcome start(const std::vector<std::string>& words,
                                    const dos::ProgramOptions& options) const = 0;
};

// The starter that runs the real programs.
const ArchiverStarter& program_starter();

// Shows and runs the command (in the options' directory, under their limits).
// 0 or the archiver's positive value; 1 for an empty command line; -1 when it
// could not be started (the message, with its real cause, printed). The
// outcome of the start, when asked for.
int run_archiver(const ArchiverCall& call, bool quiet, std::FILE* out, const dos::ProgramOptions& options = {},
                 dos::ProgramOutcome* outcome = nullptr, const ArchiverStarter& starter = program_starter());

}  // namespace tessaron
