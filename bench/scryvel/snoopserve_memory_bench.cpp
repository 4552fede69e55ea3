// snoopserve's memory whatever its followed file does: see CMakeLists.txt.
// The server is the real program; one viewer reads as fast as it can, one
// is connected and never reads. Peak memory is the server's VmHWM.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pm/pm.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// VmHWM in /proc is given in kB, so the limit is kept in the same unit: 16 * 1024 kB prints as
// 16.0 MB in report.
constexpr long kFloorKib = 16 * 1024;
constexpr std::uint64_t kRotatedBytes = 1ull << 30;
constexpr const char* kLastLine = "the last line of the rotated file";

// Works only while the server has not been reaped, because its /proc entry goes with it; main
// therefore measures before it calls stop. The result is -1 when no VmHWM line could be read, and
// report prints that as OVER.
long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // rfind with position 0 is a prefix test. atol skips the blanks after the colon and stops at
    // the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

pid_t start_server(const std::string& pipe, const std::string& file) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execl(SNOOPSERVE_BIN, SNOOPSERVE_BIN, "-p", pipe.c_str(), "-f", file.c_str(), "-n", "2",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// A viewer's end of the pipe, opened once the server is up.
HFILE connect(const std::string& pipe) {
    // 0 stands for no connection, and main tests both handles against it.
    HFILE h = 0;
    USHORT action = 0;
    const auto end = Clock::now() + std::chrono::seconds(20);
    // DosOpen fails for as long as the new server has not made its pipe, so it is tried again
    // every 10 ms for up to 20 seconds.
    while (DosOpen(pipe.c_str(), &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY, 0) != NO_ERROR) {
        if (Clock::now() > end) return 0;
        DosSleep(10);
    }
    // In message mode a read does not run two messages together, which lets Reader count one
    // message per DosRead. NP_WAIT makes that read block when nothing has come.
    DosSetNmPHandState(h, NP_READMODE_MESSAGE | NP_WAIT);
    return h;
}

// Reads messages until `stop` is set or `last` arrives; counts them and the
// markers of lines left out.
struct Reader {
    std::atomic<bool> stop{false};
    std::atomic<bool> saw_last{false};
    long messages = 0, markers = 0;
    std::thread thread;
    void start(HFILE h, const std::string& last) {
        // The thread keeps its own copy of last, since the caller's string may be a temporary. It
        // also holds this, so a Reader must stay in place until its thread is joined.
        thread = std::thread([this, h, last] {
            char buf[512];
            while (!stop) {
                USHORT cb = 0;
                if (DosRead(h, buf, 511, &cb) != NO_ERROR) break;
                // The string is built from the count, as the buffer gets no terminating zero.
                const std::string m(buf, cb);
                ++messages;
                if (m.rfind("!snoopserve: ", 0) == 0) ++markers;
                // The whole message must match, and kLastLine has no line feed, so the line has to
                // arrive without one.
                if (!last.empty() && m == last) saw_last = true;
            }
        });
    }
};

void report(const char* what, pid_t server, double seconds, const Reader& fast) {
    const long peak = peak_kib(server);
    std::printf(
        "  %-34s peak %6.1f MB  floor %4.1f MB  %s  (%.1f s; the reading viewer got %ld messages, %ld markers)\n", what,
        peak / 1024.0, kFloorKib / 1024.0, peak > 0 && peak < kFloorKib ? "ok" : "OVER", seconds, fast.messages,
        fast.markers);
}

void write_lines(const fs::path& file, std::uint64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    std::string chunk;
    // The chunk grows by whole lines until it reaches 1 MiB, so it ends on a line feed and may be
    // some bytes longer. For 1 GiB the loop below writes 1,024 chunks, and the line numbers start
    // again at 0 in each.
    for (int i = 0; chunk.size() < (1u << 20); ++i)
        chunk += "12:34:56 Node 1: a line of the session log, number " + std::to_string(i) + "\n";
    for (std::uint64_t done = 0; done < bytes; done += chunk.size())
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out << kLastLine << '\n';
}

}  // namespace

int main() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char dir[] = "/var/tmp/snoopserve-memory-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const fs::path tmp = dir;
    // The variable is set before the first fork, so the server inherits the same runtime directory
    // as this process.
    fs::create_directory(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (tmp / "run").c_str(), 1);
    std::printf("snoopserve -f FILE, one viewer reading as fast as it can and one that never reads\n");
    bool ok = true;

    // /dev/zero: a file without end and without a line feed.
    {
        const pid_t server = start_server("\\PIPE\\ZERO", "/dev/zero");
        const HFILE fast = connect("\\PIPE\\ZERO"), idle = connect("\\PIPE\\ZERO");
        Reader reader;
        // With an empty last line the reader never sets saw_last and runs until it is told to
        // stop.
        reader.start(fast, "");
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        report("-f /dev/zero for 5 s", server, std::chrono::duration<double>(Clock::now() - start).count(), reader);
        ok = ok && fast != 0 && idle != 0 && peak_kib(server) < kFloorKib;
        // The server goes first: a reader blocked in DosRead comes back when the other end is
        // gone, and can then be joined. The handles are closed last, because the thread still uses
        // one of them.
        stop(server);
        reader.stop = true;
        reader.thread.join();
        DosClose(fast);
        DosClose(idle);
    }

    // A log rotated while followed: the new file is 1 GB when it appears.
    {
        const fs::path log = tmp / "node1.log";
        std::ofstream(log) << "before\n";
        const pid_t server = start_server("\\PIPE\\ROTATED", log.string());
        const HFILE fast = connect("\\PIPE\\ROTATED"), idle = connect("\\PIPE\\ROTATED");
        Reader reader;
        reader.start(fast, kLastLine);
        // Written under another name and before the clock starts, so the rename shows the followed
        // name a complete file and the time covers only the server's work.
        write_lines(tmp / "node1.log.new", kRotatedBytes);
        const auto start = Clock::now();
        fs::rename(log, tmp / "node1.log.1");
        fs::rename(tmp / "node1.log.new", log);
        while (!reader.saw_last && Clock::now() - start < std::chrono::minutes(5)) DosSleep(50);
        report("rotated to a 1 GB file", server, std::chrono::duration<double>(Clock::now() - start).count(), reader);
        // A missing fast connection needs no test of its own here, since saw_last could not have
        // been set without it.
        ok = ok && reader.saw_last && idle != 0 && peak_kib(server) < kFloorKib;
        if (!reader.saw_last) std::printf("  the last line of the rotated file never came\n");
        stop(server);
        reader.stop = true;
        reader.thread.join();
        DosClose(fast);
        DosClose(idle);
    }
    std::error_code ignored;
    fs::remove_all(tmp, ignored);
    return ok ? 0 : 1;
}
