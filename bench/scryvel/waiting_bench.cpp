// Viewers waiting for a server that is not there, or not for them: see
// CMakeLists.txt. Each
// viewer is the real program on a private Xvfb server; its processor time is
// read from /proc over ten seconds of waiting.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pm/pipes.h"
#include "support/viewer_display.h"

namespace {

constexpr int kWaitSeconds = 10;
constexpr double kFloorPercent = 1.0;

// User and system time of a process so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end_of_name = all.rfind(')');
    if (end_of_name == std::string::npos) return -1;
    std::istringstream fields(all.substr(end_of_name + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields after the name: state is the first; utime and stime are the 12th and 13th.
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::atol(field.c_str());
        if (i == 13) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

pid_t start_viewer(const std::string& pipe) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(SCRYVEL_BIN, SCRYVEL_BIN, pipe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// A socket file whose server is gone.
void leave_stale_socket(const std::string& pipe) {
    std::string path;
    pm::pipes::prepare_socket_path(pipe, path);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    [[maybe_unused]] const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
}

struct Case {
    const char* what;
    std::string pipe;
    pid_t pid = -1;
    long start = 0;
};

}  // namespace

int main() {
    bench::ViewerDisplay display("scryvel-wait");

    leave_stale_socket("\\PIPE\\STALE");
    pm::pipes::Server silent;  // listens, never accepts
    std::string why;
    silent.create("\\PIPE\\SILENT", 1, why);
    // A server whose only instance another client holds.
    pm::pipes::Server busy;
    busy.create("\\PIPE\\BUSY", 1, why);
    std::string busy_path;
    pm::pipes::socket_path("\\PIPE\\BUSY", busy_path);
    const int holder = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, busy_path.c_str(), sizeof a.sun_path - 1);
    [[maybe_unused]] const int connected = ::connect(holder, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int held = busy.accept_client();
    std::vector<Case> cases = {
        {"no server", "\\PIPE\\NOBODY"},
        {"a socket left by a server that is gone", "\\PIPE\\STALE"},
        {"a server that never answers", "\\PIPE\\SILENT"},
        {"a busy pipe", "\\PIPE\\BUSY"},
    };
    for (Case& c : cases) c.pid = start_viewer(c.pipe);
    // Started and settled into waiting.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (Case& c : cases) c.start = cpu_ticks(c.pid);
    std::this_thread::sleep_for(std::chrono::seconds(kWaitSeconds));

    const double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
    bool all_below = true;
    std::printf("scryvel viewers waiting %d s on Xvfb, processor time (floor: below %.0f%% of a core each)\n",
                kWaitSeconds, kFloorPercent);
    for (Case& c : cases) {
        const long used = cpu_ticks(c.pid) - c.start;
        const double percent = used / ticks_per_second / kWaitSeconds * 100.0;
        all_below = all_below && c.start >= 0 && percent < kFloorPercent;
        std::printf("  %-40s %6.2f%% of a core  (%ld ticks)  floor %.0f%%\n", c.what, percent, used, kFloorPercent);
    }
    int clean = 0;
    for (Case& c : cases) {
        ::kill(c.pid, SIGTERM);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++clean;
    }
    std::printf("  ended by SIGTERM with status 0: %d of %zu\n", clean, cases.size());
    if (held >= 0) ::close(held);
    ::close(holder);
    display.end();
    return all_below && clean == static_cast<int>(cases.size()) ? 0 : 1;
}
