// The archiver of the tessaron_run target, under the names of the real ones:
// it records how it was called and unpacks what the target's script says.
// Each call appends its arguments to the file FUZZ_STUB_LOG, each ended by a
// zero byte, the call by a line feed. The script FUZZ_STUB_SCRIPT holds the
// exit status, then names and bytes of the members to make in the current
// directory, all separated by the script marker "\n@@@@\n" (the target's
// input keeps its own part marker); a name that is not a plain file name is
// left out, and no existing file is replaced.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kScriptMarker = "\n@@@@\n";

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* log = std::getenv("FUZZ_STUB_LOG")) {
    std::string call;
    for (int i = 0; i < argc; ++i) (call += argv[i]) += '\0';
    call += '\n';
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (::write(fd, call.data(), call.size()) < 0) return 125;
      ::close(fd);
    }
  }
  const char* script_path = std::getenv("FUZZ_STUB_SCRIPT");
  if (script_path == nullptr) return 0;
  const std::string script = read_file(script_path);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = script.find(kScriptMarker, start)) != std::string::npos;
       start = at + kScriptMarker.size()) {
    parts.push_back(std::string_view(script).substr(start, at - start));
  }
  parts.push_back(std::string_view(script).substr(start));
  for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
    if (!is_plain_name(parts[i])) continue;
    const int fd = ::open(std::string(parts[i]).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    if (::write(fd, parts[i + 1].data(), parts[i + 1].size()) < 0) return 125;
    ::close(fd);
  }
  return std::atoi(std::string(parts[0].substr(0, 3)).c_str()) & 0xFF;
}
