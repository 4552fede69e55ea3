// Working on the archives of a run: each one identified, unpacked by its
// archiver and then deleted, kept, or (in mail-bundle mode) set aside as
// BAD_ARC.nnn.
#pragma once

#include <cstdio>
#include <string>

#include "tessaron/bundles.h"
#include "tessaron/config.h"
#include "tessaron/settings.h"

namespace tessaron {

// The native form of a DOS directory text: empty, or ending in "/".
std::string native_directory(const std::string& directory);

// Directory + name as handed to the archiver and shown; a path that would
// begin with "-" gets "./" in front so that no archiver takes it for a switch.
std::string full_archive_path(const std::string& native_dir, const std::string& name);

// One archive: identify, run the archiver, delete on success when asked.
// The result is 0 or an exit status.
int unpack_archive(const RunSettings& settings, const Config& config, const std::string& native_dir,
                   const BundleEntry& entry, std::FILE* out);

// All archives of the run; the result is the exit status.
int work_on_archives(const RunSettings& settings, const Config& config, std::FILE* out);

}  // namespace tessaron
