// tessaron: unpacks FidoNet mail bundles and archives with the configured archivers.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/program_shell.h"
#include "tessaron/run.h"
#include "tessaron/status.h"

namespace {

// The program's own file, for the configuration search; argv[0] when the
// system does not say.
std::string own_path(const char* argv0) {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<std::size_t>(length));
  return argv0 != nullptr ? argv0 : "";
}

const char* const kUsage =
    "Usage: tessaron archive [-Cconf] [-D] [-F[n]] [-#] [-Maddr] [-N] [-O|R] [-Q] [-I] [filename...]\n"
    "Unpacks compressed archives and FidoNet mail bundles with the archivers of\n"
    "TESSARON.CFG. \"tessaron ?\" shows the switches.\n";

}  // namespace

int main(int argc, char** argv) {
  const velmora::ProgramShell shell{"tessaron", kUsage, {"Tessaron", nullptr, stdout, tessaron::kStatusOutOfMemory}};
  return velmora::run_guarded_main(argc, argv, shell, [argv](const std::vector<std::string>& args) {
    return tessaron::run(args, own_path(argv[0]), stdout);
  });
}
