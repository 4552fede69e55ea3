// tessaron: unpacks FidoNet mail bundles and archives with the configured archivers.
#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/help_version.h"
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
  try {
    if (const auto status = velmora::answer_help_or_version(argc, argv, "tessaron", kUsage)) return *status;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tessaron::run(args, own_path(argv[0]), stdout);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stdout, "Tessaron: unexpected failure (%s) - aborting\n", error.what());
    return tessaron::kStatusOutOfMemory;
  } catch (...) {
    std::fflush(stdout);
    std::fputs("Tessaron: unexpected failure - aborting\n", stdout);
    return tessaron::kStatusOutOfMemory;
  }
}
