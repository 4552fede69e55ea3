// Starts a private Xvfb server on a free display for the X11 tests and the
// message benchmark, and stops it again.
#pragma once

#include <string>
#include <sys/types.h>

namespace pm::x11::testing {

class Xvfb {
public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() { stop(); }

    // Starts "Xvfb -displayfd" with one screen of the given size and depth 24
    // (and, when dpi is not 0, a physical size that gives that resolution) and
    // waits until it reports its display. False with a reason in error() when
    // the server cannot be started or does not come up.
    bool start(int width = 1024, int height = 768, int dpi = 0);
    void stop();

    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

}  // namespace pm::x11::testing
