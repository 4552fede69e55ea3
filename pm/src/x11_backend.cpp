// The X11 backend's entry point: a connection to the display named by DISPLAY.
#include "backend.h"
#include "x11_display.h"

namespace pm::backend {

std::unique_ptr<Backend> make_x11_backend(std::string& error) { return x11::X11Display::open(nullptr, error); }

}  // namespace pm::backend
