// The X11 backend. For now it only reports that no display could be opened.
#include "backend.h"

namespace pm::backend {

std::unique_ptr<Backend> make_x11_backend(std::string& error) {
    error = "the X11 display backend is not available in this build";
    return nullptr;
}

}  // namespace pm::backend
