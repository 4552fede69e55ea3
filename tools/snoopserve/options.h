// The command line of snoopserve.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace snoopserve {

struct Options {
    std::string pipe = "\\PIPE\\VELSNOOP";
    std::string greeting;  // empty: "snoopserve: " and the source
    unsigned instances = 4;
    std::string follow;  // empty: standard input
    bool wait = false;   // read no input before the first viewer came
    bool help = false;
};

inline constexpr unsigned kMaxInstances = 255;

// The options, or nothing with a message in `error`.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace snoopserve
