/*
 * Turns an archiver's command template into a line to show and a list of words to run, then starts
 * the program and reports its result. The expansion remembers for every character whether a blank
 * there may split words. The program is started through an ArchiverStarter, so a caller can put
 * another in place of the one that runs real programs.
 */
#include "tessaron/archiver.h"

#include "tessaron/printable.h"

namespace tessaron {

namespace {

// The expanded text with, for each character, whether a blank there splits words.
struct Expansion {
  std::string text;
  std::vector<bool> may_split;

  void append(const std::string& part, bool splits) {
    text += part;
    may_split.insert(may_split.end(), part.size(), splits);
  }
};

// Blanks in the archive's name stay inside their word: x e %3 %4 with the archive my mail.arc and
// the file list a b gives the five words x, e, my mail.arc, a and b. Runs of blanks make no empty
// words.
std::vector<std::string> split_words(const Expansion& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    const char c = line.text[i];
    if (c == ' ' && line.may_split[i]) {
      if (in_word) words.push_back(std::move(word));
      // The word may just have been moved from, so its content cannot be relied on until it is
      // cleared.
      word.clear();
      in_word = false;
      continue;
    }
    word += c;
    in_word = true;
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace

namespace {

// %1 and %2 are two sides of one choice: only the switch that fits call.overwrite is put in. %%
// gives a single %, and a lone % at the end is dropped.
Expansion expand(const ArchiverCall& call, const std::string& archive) {
  Expansion line;
  const std::string& tmpl = call.command_template;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      line.append(std::string(1, tmpl[i]), true);
      continue;
    }
    if (++i >= tmpl.size()) break;
    switch (tmpl[i]) {
      case '1':
        if (!call.overwrite) line.append(call.no_overwrite_switch, true);
        break;
      case '2':
        if (call.overwrite) line.append(call.overwrite_switch, true);
        break;
      case '3': line.append(archive, false); break;
      case '4': line.append(call.file_list, true); break;
      default: line.append(std::string(1, tmpl[i]), true); break;
    }
  }
  return line;
}

}  // namespace

CommandLine expand_command(const ArchiverCall& call) {
  const Expansion shown = expand(call, call.archive_path);
  // When there is an archive_argument, the line shown still has archive_path while the program
  // gets the argument.
  if (call.archive_argument.empty()) return {shown.text, split_words(shown)};
  return {shown.text, split_words(expand(call, call.archive_argument))};
}

namespace {

class ProgramStarter final : public ArchiverStarter {
 public:
  dos::ProgramOutcome start(const std::vector<std::string>& words, const dos::ProgramOptions& options) const override {
    return dos::execute_program(words, options);
  }
};

}  // namespace

const ArchiverStarter& program_starter() {
  static const ProgramStarter starter;
  return starter;
}

int run_archiver(const ArchiverCall& call, bool quiet, std::FILE* out, const dos::ProgramOptions& options,
                 dos::ProgramOutcome* outcome_out, const ArchiverStarter& starter) {
  const CommandLine command = expand_command(call);
  if (!quiet) std::fprintf(out, "-> Executing '%s'\n", printable(command.text).c_str());
  // A template that expands to nothing but blanks ends here: nothing is started and outcome_out is
  // left untouched.
  if (command.words.empty()) {
    std::fputs("Error: encountered empty command line while attempting to tokenize.\n", out);
    return 1;
  }
  // Buffered text must go out first, or it could appear after the program's own output.
  std::fflush(out);
  const dos::ProgramOutcome outcome = starter.start(command.words, options);
  if (outcome_out != nullptr) *outcome_out = outcome;
  if (!outcome.started) {
    std::fprintf(out, "Error in execution; reason given: %s.\n",
                 std::string(dos::exec_error_text(outcome.error)).c_str());
    std::fprintf(out, "Error: cannot start %s: %s.\n", command.words.front().c_str(),
                 dos::start_failure_cause(outcome).c_str());
    // -1 stands for a program that did not start; otherwise the program's own value is returned.
    return -1;
  }
  return outcome.value;
}

}  // namespace tessaron
