#include "grimvale_compile.h"

#include <string>

#include "grimvale/run_driver.h"

namespace fuzz {

void compile_with(const ScratchDirectory& scratch, const std::vector<NamedFile>& files,
                  const std::vector<const char*>& args) {
  const auto visit = scratch.enter();
  for (const auto& [name, bytes] : files) scratch.write(name, bytes);
  const int status = grimvale::run_grimvale(std::vector<std::string>(args.begin(), args.end()));
  if (status != 0 && status != 1) fail("grimvale ended with a status it does not document");
}

}  // namespace fuzz
