// The command line of snoopserve: see options.h.
#include "options.h"

#include <cstdlib>

namespace snoopserve {

// Turns the argument list into an Options value and holds the usage text. parse_options() walks
// the list once from left to right: it splits a long option at its equals sign, fetches a value
// from the next argument where takes_value() asks for one, then stores it, so a repeated option
// keeps its last value. The first error ends the walk with a message and no options.
const char* const kUsage =
    "usage: snoopserve [options]\n"
    "Serves text lines on a snoop pipe to scryvel viewers: every line of standard\n"
    "input, or of a file that it follows as it grows (as tail -F does).\n"
    "\n"
    "  -p, --pipe NAME        pipe name (default \\PIPE\\VELSNOOP)\n"
    "  -g, --greeting TEXT    first message to each viewer, shown in its status line\n"
    "                         (at most 255 bytes; default \"snoopserve: \" and the source)\n"
    "  -n, --instances N      viewers at once, 1 to 255 (default 4); more find the pipe busy\n"
    "  -f, --follow FILE      follow FILE instead of reading standard input; new lines\n"
    "                         only, the file may be truncated, rotated or made again\n"
    "  -w, --wait             read no input before the first viewer has connected\n"
    "  -h, --help             this text\n"
    "\n"
    "Lines longer than 511 bytes reach the viewer in pieces. With standard input the\n"
    "server ends once the input has ended and every viewer has been sent all of it.\n";

namespace {

// Must name the same options as the branches of parse_options() that use `value`; one left out
// here would get an empty value when written with a space.
bool takes_value(const std::string& opt) {
    return opt == "-p" || opt == "--pipe" || opt == "-g" || opt == "--greeting" || opt == "-n" ||
           opt == "--instances" || opt == "-f" || opt == "--follow";
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string opt = args[i];
        std::string value;
        bool has_value = false;
        if (opt.rfind("--", 0) == 0) {
            // Only the first equals sign splits, so --pipe=A=B gives the value A=B. A short option
            // is not split: -n=3 ends as an unknown argument.
            if (const auto eq = opt.find('='); eq != std::string::npos) {
                value = opt.substr(eq + 1);
                opt = opt.substr(0, eq);
                has_value = true;
            }
        }
        if (takes_value(opt) && !has_value) {
            if (i + 1 >= args.size()) {
                error = "option " + opt + " needs a value";
                return std::nullopt;
            }
            // Taken as it stands, even with a leading dash: "-p -w" sets the pipe name to -w.
            value = args[++i];
            has_value = true;
        }
        if (opt == "-h" || opt == "--help") {
            // The walk goes on, so a bad argument after --help is still an error.
            o.help = true;
        } else if (opt == "-w" || opt == "--wait") {
            o.wait = true;
        } else if (opt == "-p" || opt == "--pipe") {
            o.pipe = value;
        } else if (opt == "-g" || opt == "--greeting") {
            o.greeting = value;
        } else if (opt == "-f" || opt == "--follow") {
            if (value.empty()) {
                error = "option " + opt + " needs a file name";
                return std::nullopt;
            }
            o.follow = value;
        } else if (opt == "-n" || opt == "--instances") {
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            // For "12x" `end` stops at the x, and a number too large for strtoul comes back as
            // ULONG_MAX, which the upper limit refuses.
            if (value.empty() || *end != '\0' || n < 1 || n > kMaxInstances) {
                error = "the instance count must be a number from 1 to 255, not \"" + value + "\"";
                return std::nullopt;
            }
            o.instances = static_cast<unsigned>(n);
        } else {
            error = "unknown argument \"" + args[i] + "\"";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace snoopserve
