/*
 * Answers a lone --help or --version with composed text and an exit status, and returns nothing
 * when the program should run as usual.
 */
#include "common/help_version.h"

#include "common/version.h"

namespace velmora {

std::string_view package_version() { return kPackageVersion; }

std::string help_text(std::string_view program, std::string_view usage) {
  std::string text(usage);
  if (!text.empty() && text.back() != '\n') text += '\n';
  // A usage text that already mentions the option keeps its own wording, and no second line is
  // added.
  if (text.find("--help") == std::string::npos) text += "  --help     show this text and end\n";
  if (text.find("--version") == std::string::npos) text += "  --version  show the version and end\n";
  text += "See man ";
  text += program;
  text += " for the whole manual.\n";
  return text;
}

std::string version_text(std::string_view program) {
  std::string text(program);
  text += " (";
  text += kPackageName;
  text += ") ";
  text += kPackageVersion;
  text += '\n';
  return text;
}

std::optional<int> answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                                          std::string_view usage, std::FILE* out) {
  // Only a single argument counts: "--help x" makes argc 3 and is left to the program.
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view request = argv[1];
  std::string text;
  if (request == "--help") text = help_text(program, usage);
  else if (request == "--version") text = version_text(program);
  else return std::nullopt;
  std::fputs(text.c_str(), out);
  // Buffered text may reach its target only here, so a full disk shows up as status 1.
  return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace velmora
