// A whole tessaron run with a fuzzed configuration and fuzzed bundles
// together, the archivers replaced by a starter that works in-process: it
// records each call's words and "unpacks" the members a fuzzed script names,
// so that an input costs no new process. The input's parts: a byte of
// switches (mail-bundle mode or one archive name, delete, overwrite, ignore
// archiver errors, quiet; one archive is never sorted, a bundle always is),
// TESSARON.CFG, the archivers' script (their exit status, then member names
// and bytes, cut at "\n@@@@\n"), then up to six bundles in IN, some with
// blanks in their names. Whatever they hold:
// - the status is one tessaron documents;
// - the archive reaches the archiver whole, in one word;
// - IN holds no bytes that were not a bundle's (an ARC bundle perhaps
//   sorted), and no bundle twice (set aside as BAD_ARC.nnn, kept, or deleted
//   after it was unpacked);
// - what lands in the destination is a member the archiver made, and in
//   mail-bundle mode only packets (*.PKT).
// A configuration line that could name a place outside the scratch
// directory is refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "arc_members.h"
#include "common/ascii.h"
#include "common/dos_path.h"
#include "common/exec.h"
#include "fuzz_support.h"
#include "tessaron/archiver.h"
#include "tessaron/run.h"
#include "tessaron/status.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBundleNames[] = {"0000FFFF.MO0", "0001 FFFE.TU1", "FFFF0000.WE2",
                                        "12345678.TH3", "ABCDEF01.FR4",  "A B.SA5"};
// The programs the starter knows, as if they stood alone on PATH.
constexpr const char* kArchivers[] = {"unzip", "lha", "arj", "7z", "nomarch", "arc", "arc2", "arc6", "stub"};
constexpr std::string_view kScriptMarker = "\n@@@@\n";

std::vector<std::string_view> script_pieces(std::string_view script) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at; (at = script.find(kScriptMarker, start)) != std::string_view::npos;
       start = at + kScriptMarker.size()) {
    pieces.push_back(script.substr(start, at - start));
  }
  pieces.push_back(script.substr(start));
  return pieces;
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

// Starts the archivers as the program starter would find and run them, with
// the script's members made by this process: a name with a path is no
// program of ours (the scratch directory holds no executable), a plain name
// is one of kArchivers in any case; the members go to the options'
// directory without replacing a file, cut at the file size limit (where a
// real archiver gets SIGXFSZ), and the watch looks at them once at the end.
class ScriptedStarter final : public tessaron::ArchiverStarter {
 public:
  void prepare(std::string_view script) {
    script_ = script;
    calls_.clear();
  }
  // Each call's words.
  const std::vector<std::vector<std::string>>& calls() const { return calls_; }
  // Frees the calls' words, so that an input frees all it allocated (the
  // fuzzer reruns one that does not, looking for a leak).
  void finish() { std::vector<std::vector<std::string>>().swap(calls_); }

  dos::ProgramOutcome start(const std::vector<std::string>& words, const dos::ProgramOptions& options) const override {
    calls_.push_back(words);
    dos::ProgramOutcome outcome;
    const std::string& name = words.front();
    outcome.searched = !dos::has_drive(name) && name.find_first_of("/\\") == std::string::npos;
    int error = ENOENT;
    if (!outcome.searched) {
      if (const auto file = dos::resolve(name); file && ::access(file->c_str(), F_OK) == 0) error = EACCES;
    } else if (name == "." || name == "..") {
      error = EACCES;
    } else if (std::any_of(std::begin(kArchivers), std::end(kArchivers),
                           [&](const char* archiver) { return dos::iequals(name, archiver); })) {
      error = 0;
    }
    if (error != 0) {
      outcome.error = dos::exec_error_from_errno(error);
      outcome.system_error = error;
      return outcome;
    }
    outcome.started = true;
    outcome.value = unpack(options, outcome);
    return outcome;
  }

 private:
  int unpack(const dos::ProgramOptions& options, dos::ProgramOutcome& outcome) const {
    const auto pieces = script_pieces(script_);
    const std::string directory = options.directory.empty() ? std::string(".") : options.directory;
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
      if (!is_plain_name(pieces[i])) continue;
      const std::string path = directory + "/" + std::string(pieces[i]);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      std::string_view bytes = pieces[i + 1];
      const bool too_large = options.file_size_limit > 0 && bytes.size() > options.file_size_limit;
      if (too_large) bytes = bytes.substr(0, options.file_size_limit);
      const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      ::close(fd);
      if (too_large) return killed_by(SIGXFSZ, outcome);
      if (!written) return 125;
    }
    if (options.keep_going && !options.keep_going()) {
      outcome.stopped = true;
      return killed_by(SIGKILL, outcome);
    }
    return std::atoi(std::string(pieces[0].substr(0, 3)).c_str()) & 0xFF;
  }
  static int killed_by(int signal, dos::ProgramOutcome& outcome) {
    outcome.signal = signal;
    return dos::kCauseKilled * 256 + signal;
  }

  std::string_view script_;
  mutable std::vector<std::vector<std::string>> calls_;
};

// The member bytes the script makes: it is the exit status, then names and
// bytes, cut at the script's own marker.
std::set<std::string> member_bytes(std::string_view script) {
  const auto pieces = script_pieces(script);
  std::set<std::string> bytes;
  for (std::size_t i = 2; i < pieces.size(); i += 2) bytes.emplace(pieces[i]);
  return bytes;
}

// The same ARC members in another order: an ARC bundle that mail-bundle
// mode sorted.
bool same_members(const std::string& bytes, const std::string& original) {
  std::vector<fuzz::ArcMember> now, before;
  if (!fuzz::arc_members_of(bytes, now) || !fuzz::arc_members_of(original, before)) return false;
  std::sort(now.begin(), now.end());
  std::sort(before.begin(), before.end());
  return now == before;
}

// Matches each file to a bundle not yet matched: first byte for byte, then
// the rest as sorted ARC bundles (so the members are read only for files
// that changed). False when a file matches none.
bool all_from_bundles(const std::vector<std::string>& files, const std::vector<std::string>& bundles) {
  std::vector<bool> used(bundles.size(), false);
  std::vector<const std::string*> changed;
  for (const auto& bytes : files) {
    bool matched = false;
    for (std::size_t i = 0; i < bundles.size() && !matched; ++i) {
      if (!used[i] && bytes == bundles[i]) used[i] = matched = true;
    }
    if (!matched) changed.push_back(&bytes);
  }
  for (const std::string* bytes : changed) {
    bool matched = false;
    for (std::size_t i = 0; i < bundles.size() && !matched; ++i) {
      if (!used[i] && same_members(*bytes, bundles[i])) used[i] = matched = true;
    }
    if (!matched) return false;
  }
  return true;
}

bool ends_with_pkt(const std::string& name) {
  return name.size() >= 4 && dos::iequals(std::string_view(name).substr(name.size() - 4), ".PKT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScriptedStarter starter;
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 9);
  if (parts.size() > 1 && fuzz::names_outside(parts[1])) return -1;
  // The fuzzer learns the scratch directory's name from the checks below; a
  // configuration that writes it out would fake a bundle path.
  const std::string scratch_name = std::filesystem::path(scratch.path()).filename().string();
  if (parts.size() > 1 && parts[1].find(scratch_name) != std::string_view::npos) return -1;
  const std::uint8_t switches = parts[0].empty() ? 1 : static_cast<std::uint8_t>(parts[0][0]);
  const bool bundle_mode = (switches & 1) != 0;
  std::vector<std::string> args =
      bundle_mode ? std::vector<std::string>{"-F", "IN/"} : std::vector<std::string>{"IN/*.*"};
  args.push_back("-N");
  if (switches & 2) args.push_back("-D");
  if (switches & 4) args.push_back("-O");
  if (switches & 8) args.push_back("-I");
  if (switches & 16) args.push_back("-Q");

  const std::string_view script = parts.size() > 2 ? parts[2] : std::string_view();
  starter.prepare(script);
  const auto visit = scratch.enter();
  if (parts.size() > 1) scratch.write("TESSARON.CFG", parts[1]);
  fs::create_directory(fs::path(scratch.path()) / "IN");
  std::map<std::string, std::string> bundles;  // absolute path -> bytes
  std::vector<std::string> unplaced;           // the bundles' bytes, each to be found at most once
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const std::string name = kBundleNames[i - 3];
    scratch.write("IN/" + name, parts[i]);
    bundles[scratch.path() + "/IN/" + name] = std::string(parts[i]);
    unplaced.emplace_back(parts[i]);
  }

  const int status = tessaron::run(args, scratch.path() + "/tessaron", fuzz::null_console(), starter);
  if (status < tessaron::kStatusDone || status > tessaron::kStatusMembersLeftOut) {
    fuzz::fail("tessaron ended with a status it does not document");
  }
  const std::string inbound = scratch.path() + "/IN/";
  // Wherever the bundle directory stands in an argument, a whole bundle path
  // stands (a template may put text around %3, but a blank never splits it).
  for (const auto& call : starter.calls()) {
    for (const auto& arg : call) {
      for (std::size_t at = arg.find(inbound); at != std::string::npos; at = arg.find(inbound, at + 1)) {
        const bool whole = std::any_of(bundles.begin(), bundles.end(), [&](const auto& bundle) {
          return arg.compare(at, bundle.first.size(), bundle.first) == 0;
        });
        if (!whole) fuzz::fail("the archive reached the archiver other than as one word of its path");
      }
    }
  }
  std::vector<std::string> in_files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(inbound, error)) {
    if (entry.is_regular_file(error)) in_files.push_back(scratch.read("IN/" + entry.path().filename().string()));
  }
  if (!all_from_bundles(in_files, unplaced)) fuzz::fail("IN holds bytes that were no bundle's, or a bundle twice");
  const auto members = member_bytes(script);
  for (const auto& entry : fs::directory_iterator(scratch.path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(error) || name == "TESSARON.CFG") continue;
    if (!members.contains(scratch.read(name))) fuzz::fail("the destination holds a file no archiver made");
    if (bundle_mode && !ends_with_pkt(name)) fuzz::fail("mail-bundle mode placed a member that is no packet");
  }
  starter.finish();
  return 0;
}
