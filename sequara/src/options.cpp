/*
 * Turns the argument list into Options in one pass from left to right, with the last argument
 * taken as the area. Mistakes do not end the pass: each adds a complaint and asks for help, so the
 * user sees them together. Kill switches are appended to options.phases in the order given, which
 * keeps that order for the caller.
 */
#include "sequara/options.h"

#include "common/ascii.h"
#include "common/command_args.h"

namespace sequara {

int decimal_value(const std::string& text) { return dos::decimal_value(text, dos::LeadingSpace::kAnyAsciiSpace); }

bool is_linux_path(const std::string& arg) { return dos::names_linux_path(arg); }

namespace {

// A slash also begins a Linux path, so it marks a switch only when the argument is not taken for
// one.
bool is_switch(const std::string& arg) {
  return !arg.empty() && (arg[0] == '-' || (arg[0] == '/' && !is_linux_path(arg)));
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  if (args.empty()) {
    options.help = true;
    return options;
  }
  options.area = args.back();
  auto add_phase = [&](KillPhase phase, const std::string& arg) {
    // A kill option beyond the limit is not stored but turned into a complaint.
    if (options.phases.size() == kMaxKillPhases) {
      options.complaints.push_back("Too many kill options at '" + arg + "' (at most " + std::to_string(kMaxKillPhases) +
                                   ")\n");
      options.help = true;
      return;
    }
    options.phases.push_back(phase);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg[0] == '?') options.help = true;
    if (!is_switch(arg)) continue;
    // Only the first letter counts, in either case, so "-q" and "-quiet" mean the same. A lone "-"
    // gives '\0' and ends up as an unknown option.
    const char letter = arg.size() > 1 ? dos::ascii_upper(arg[1]) : '\0';
    switch (letter) {
      case 'D':
        if (i + 1 >= args.size()) {
          options.complaints.push_back("Option '" + arg + "' needs the number of days after it\n");
          options.help = true;
          break;
        }
        options.days = decimal_value(args[++i]);
        add_phase(KillPhase::kAge, arg);
        break;
      case 'N':
        // Checked before the index moves. In "-N 2 3 area", i goes from 0 to 2 and the loop
        // carries on at "area"; `arg` still refers to "-N" for the complaint in add_phase().
        if (i + 2 >= args.size()) {
          options.complaints.push_back("Option '" + arg + "' needs two numbers after it\n");
          options.help = true;
          break;
        }
        options.save1 = decimal_value(args[++i]);
        options.save2 = decimal_value(args[++i]);
        add_phase(KillPhase::kCount, arg);
        break;
      case 'K': add_phase(KillPhase::kReceived, arg); break;
      case 'S': add_phase(KillPhase::kSent, arg); break;
      case 'Q': options.quiet = true; break;
      case 'M': options.velmora_lastread = true; break;
      case 'O': options.generation = msgbase::AreaGeneration::kOpus11; break;
      case 'R': options.renumber = true; break;
      case 'A': break;
      case '?': options.help = true; break;
      default:
        options.complaints.push_back("Unknown option '" + arg + "'\n");
        options.help = true;
        break;
    }
  }
  return options;
}

}  // namespace sequara
