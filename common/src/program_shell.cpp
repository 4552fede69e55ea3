/*
 * Runs a program's body between a common start and end: help and version requests are answered
 * first, and an exception becomes a message and an exit status.
 */
#include "common/program_shell.h"

#include <exception>

#include "common/help_version.h"

namespace velmora {
namespace {

int report_failure(const FailureReport& report, const char* reason) {
  // Normal output goes out first, so it stands before the message when both streams share a
  // target.
  std::fflush(stdout);
  if (report.fixed_text != nullptr) {
    std::fputs(report.fixed_text, report.stream);
  } else if (reason != nullptr) {
    std::fprintf(report.stream, "%s: unexpected failure (%s) - aborting\n", report.who, reason);
  } else {
    std::fprintf(report.stream, "%s: unexpected failure - aborting\n", report.who);
  }
  std::fflush(report.stream);
  return report.status;
}

}  // namespace

int run_guarded_main(int argc, const char* const* argv, const ProgramShell& shell, const ProgramBody& body) {
  try {
    std::vector<std::string> args;
    if (argc > 0 && argv != nullptr) {
      if (const auto status = answer_help_or_version(argc, argv, shell.program, shell.usage)) return *status;
      // Leaves out the program name; with argc 1 the range is empty.
      args.assign(argv + 1, argv + argc);
    }
    const int status = body(args);
    std::fflush(stdout);
    return status;
  } catch (const std::exception& error) {
    return report_failure(shell.failure, error.what());
  } catch (...) {
    // Something other than a std::exception carries no text, so the message leaves out the reason.
    return report_failure(shell.failure, nullptr);
  }
}

}  // namespace velmora
