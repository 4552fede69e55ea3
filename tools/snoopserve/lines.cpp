// Cutting input into snoop messages.
#include "lines.h"

namespace snoopserve {

void LineSplitter::feed(std::string_view bytes) {
    for (;;) {
        const std::size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) {
            partial_.append(bytes);
            // A line that never ends is sent in full pieces as it grows; a
            // carriage return at its end waits for the line feed it may be
            // the start of.
            for (;;) {
                const bool cr_at_end = !partial_.empty() && partial_.back() == '\r';
                if (partial_.size() <= kMaxMessage + (cr_at_end ? 1 : 0)) break;
                sink_(partial_.substr(0, kMaxMessage));
                partial_.erase(0, kMaxMessage);
            }
            return;
        }
        partial_.append(bytes.substr(0, nl));
        emit(partial_);
        partial_.clear();
        bytes.remove_prefix(nl + 1);
    }
}

void LineSplitter::finish() {
    if (!partial_.empty()) emit(partial_);
    partial_.clear();
}

void LineSplitter::emit(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
        sink_("\n");
        return;
    }
    while (!line.empty()) {
        const std::size_t n = std::min(line.size(), kMaxMessage);
        sink_(std::string(line.substr(0, n)));
        line.remove_prefix(n);
    }
}

}  // namespace snoopserve
