// The choice of the display backend.
#include "backend.h"

#include <cstdlib>
#include <cstring>

#include "headless_state.h"

namespace pm::backend {
namespace {

// Chooses between the two backends: a request in the process state or a PM_BACKEND of exactly
// "headless" wins, anything else goes to X11, which alone receives `error`.
bool headless_requested() {
    if (pm::headless_detail::state().requested) return true;
    const char* env = std::getenv("PM_BACKEND");
    return env != nullptr && std::strcmp(env, "headless") == 0;
}

}  // namespace

std::unique_ptr<Backend> make_backend(std::string& error) {
    if (headless_requested()) return make_headless_backend();
    return make_x11_backend(error);
}

}  // namespace pm::backend
