// Working on the archives of a run: each one identified, unpacked by its
// archiver and then deleted, kept, or (in mail-bundle mode) set aside as
// BAD_ARC.nnn. The machine's own failures (archiver missing, destination full
// or not writable) stop the run and leave the archive's name alone.
#pragma once

#include <cstdio>
#include <string>

#include "tessaron/archiver.h"
#include "tessaron/bundles.h"
#include "tessaron/config.h"
#include "tessaron/settings.h"

namespace tessaron {

// The native form of a DOS directory text: empty, or ending in "/".
std::string native_directory(const std::string& directory);

// Directory + name as handed to the archiver and shown; a path that would
// begin with "-" gets "./" in front so that no archiver takes it for a switch.
std::string full_archive_path(const std::string& native_dir, const std::string& name);

// All archives of the run, each unpacked in a private staging directory of
// the destination (the current directory) and its members placed only once
// the archiver succeeded and they passed the checks; the result is the exit
// status. One run at a time works in the archive directory and the
// destination; staging directories an earlier run left are finished first.
// The archivers are started by `starter`.
int work_on_archives(const RunSettings& settings, const Config& config, std::FILE* out,
                     const ArchiverStarter& starter = program_starter());

}  // namespace tessaron
