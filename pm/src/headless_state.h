// State shared between the headless backend and its test control functions.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "pm/headless.h"

namespace pm::headless_detail {

struct State {
    std::vector<pm::headless::DrawOp> drawing;
    std::vector<pm::headless::BoxRecord> boxes;
    struct Answer {
        USHORT mbid = 0;
        bool later = false;  // the box stays up until the script has run out
    };
    std::deque<Answer> answers;
    std::vector<std::string> copied;  // texts offered as the selections
    std::optional<pm::backend::Rect> last_shell_position;
    std::vector<pm::headless::Beep> beeps;
    std::map<pm::backend::SurfaceId, std::pair<std::string, bool>> surfaces;  // title, shown
    std::map<pm::backend::SurfaceId, pm::backend::Icon> icons;
    int box_log_fd = -1;
    struct ExtraFont {
        std::string face;
        int points = 0;
        int res = 0;
        bool fixed = false;
    };
    std::vector<ExtraFont> extra_fonts;
    bool fail_fonts = false;
    bool fail_surfaces = false;
    bool requested = false;  // use() was called
    bool active = false;     // a headless backend exists

    // Scripted input and the wake-up, shared with other threads.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<pm::backend::Event> input;
    bool woken = false;
};

State& state();

}  // namespace pm::headless_detail
