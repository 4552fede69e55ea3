// Input text cut into snoop messages: one message per line, without its line
// end (LF, or CR LF), an empty line as a single line feed (which the viewer
// shows as an empty line), a line longer than a viewer takes in one message
// as several messages of at most kMaxMessage bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace snoopserve {

inline constexpr std::size_t kMaxMessage = 511;  // a viewer reads at most this much at once
inline constexpr std::size_t kMaxGreeting = 255;

class LineSplitter {
public:
    using Sink = std::function<void(std::string message)>;
    explicit LineSplitter(Sink sink) : sink_(std::move(sink)) {}
    // Bytes as they come; whole lines go to the sink at once.
    void feed(std::string_view bytes);
    // The input ended (or was replaced): a last line without its line end.
    void finish();

private:
    void emit(std::string_view line);
    Sink sink_;
    std::string partial_;
};

}  // namespace snoopserve
