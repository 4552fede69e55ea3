/*
 * Builds a scratch directory tree for a test and runs programs in it as child processes. The file
 * methods join a relative path to the directory's root, and the writers go through write_file().
 * Sandbox::run() only fills in a working directory and hands over to the free run(), which
 * prepares arguments and environment, forks, lets pump() move the three streams and then collects
 * the child's status. Setup failures throw, while what becomes of the child is told in RunResult.
 */
#include "e2e/sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

// Replaces an existing file. A failed open leaves the stream in a failed state in which write()
// does nothing, so the one check after it covers the open too.
void write_file(const fs::path& file, const char* data, std::size_t size) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write fixture " + file.string());
}

// Result is sorted by name with one entry per name. Removal comes before the additions, so a name
// listed in both unset_env and env ends up set.
std::vector<std::string> build_environment(const RunOptions& options) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c"; entries without
    // '=' are dropped.
    if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& name : options.unset_env) merged.erase(name);
  for (const auto& [name, value] : options.env) merged[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

// Reads both pipes to their ends while feeding standard input, so a chatty
// program never blocks on a full pipe.
void pump(int in_fd, const std::string& input, int out_fd, int err_fd, RunResult& result) {
  std::size_t written = 0;
  // With nothing to feed, the pipe is closed at once so that a program reading its input sees the
  // end of file.
  if (input.empty() && in_fd >= 0) {
    ::close(in_fd);
    in_fd = -1;
  }
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
    // Rebuilt every round because a finished stream has its descriptor set to -1 and must no
    // longer be polled.
    pollfd fds[3];
    int count = 0;
    if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
    if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const ssize_t put = ::write(in_fd, input.data() + written, input.size() - written);
        if (put > 0) written += static_cast<std::size_t>(put);
        // run() ignores SIGPIPE, so a program that closed its input shows up here as EPIPE:
        // feeding stops, the rest is dropped and output is still collected. EAGAIN and EINTR just
        // wait for the next poll.
        const bool failed = put < 0 && errno != EAGAIN && errno != EINTR;
        if (failed || written == input.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (fds[i].fd == out_fd ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      // A read of 0 is the end of the stream, which comes only once every process holding the
      // writing end has closed it, including any the program left running.
      if (got < 0 && errno == EINTR) continue;
      ::close(fds[i].fd);
      if (fds[i].fd == out_fd) out_fd = -1;
      else err_fd = -1;
    }
  }
}

}  // namespace

Sandbox::Sandbox() {
  // mkdtemp() overwrites the six X characters in place, so the pattern must be a writable string
  // and afterwards holds the real path.
  std::string pattern = (fs::temp_directory_path() / "velmora-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

Sandbox::~Sandbox() {
  if (std::getenv("E2E_KEEP") != nullptr) return;
  std::error_code ignored;
  // Make unreadable test directories removable again.
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Runs before increment() descends into the directory, so its contents can then be listed and
    // removed. Symlinks are left out because permissions() would follow them and change their
    // target.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

fs::path Sandbox::write(const fs::path& relative, std::string_view bytes) const {
  const fs::path file = root_ / relative;
  write_file(file, bytes.data(), bytes.size());
  return file;
}

fs::path Sandbox::write(const fs::path& relative, const std::vector<std::uint8_t>& bytes) const {
  const fs::path file = root_ / relative;
  write_file(file, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return file;
}

fs::path Sandbox::write_dos_text(const fs::path& relative, std::string_view lf_text) const {
  return write(relative, crlf(lf_text));
}

fs::path Sandbox::mkdir(const fs::path& relative) const {
  const fs::path dir = root_ / relative;
  fs::create_directories(dir);
  return dir;
}

std::string Sandbox::read(const fs::path& relative) const {
  std::ifstream in(root_ / relative, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (root_ / relative).string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> Sandbox::read_bytes(const fs::path& relative) const {
  const std::string bytes = read(relative);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool Sandbox::exists(const fs::path& relative) const {
  std::error_code ignored;
  // symlink_status() does not follow links, so a dangling symlink counts as existing; a path that
  // cannot be examined counts as absent.
  return fs::exists(fs::symlink_status(root_ / relative, ignored));
}

std::vector<std::string> Sandbox::list(const fs::path& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / relative)) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

RunResult Sandbox::run(const std::string& program, RunOptions options) const {
  if (!options.cwd) options.cwd = root_;
  return e2e::run(program, options);
}

RunResult run(const std::string& program, const RunOptions& options) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original descriptors out of the program; only the dup2() copies
  // survive. A child that inherited the writing end of its own input would never see that input
  // end.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_text, which must not change from here until execve().
  // Everything is built before the fork, leaving the child only system calls to make.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = build_environment(options);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string cwd = options.cwd ? options.cwd->string() : std::string();

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    // Exit status 126 stands for a failed chdir() and 127 for a failed execve(). PATH is not
    // searched, and a relative program path is resolved from the new directory.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ::close(in_pipe[0]);
  ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);  // never block on input while output waits
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // A program that exits without reading its input must not kill us.
  signal(SIGPIPE, SIG_IGN);
  // Must finish before waitpid(): a child blocked on a full output pipe would never exit.
  pump(in_pipe[1], options.stdin_data, out_pipe[0], err_pipe[0], result);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A normal exit leaves signal at 0, and death by a signal leaves status at -1.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string crlf(std::string_view lf_text) {
  std::string text;
  // Room for one CR per 16 characters, 170 for a 160-character text; shorter lines just make the
  // string grow.
  text.reserve(lf_text.size() + lf_text.size() / 16);
  for (char c : lf_text) {
    // Input that already has CR LF would come out as CR CR LF, so the text must use bare LF.
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

std::optional<fs::path> shared_data(const fs::path& relative) {
  const fs::path file = fs::path(VELMORA_SHARED_DATA_DIR) / relative;
  std::error_code ignored;
  if (fs::exists(file, ignored)) return file;
  return std::nullopt;
}

}  // namespace e2e
