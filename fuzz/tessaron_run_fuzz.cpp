// A whole tessaron run with a fuzzed configuration and fuzzed bundles
// together, the archivers replaced by a stub (support/archiver_stub.cpp) that
// records its arguments and unpacks the members a fuzzed script names. The
// input's parts: a byte of switches (mail-bundle mode or one archive name,
// delete, overwrite, ignore archiver errors, quiet; one archive is never
// sorted, a bundle always is), TESSARON.CFG, the stub's script
// (its exit status, then member names and bytes, cut at "\n@@@@\n"), then
// up to six bundles in IN, some with blanks in their names. Whatever they
// hold:
// - the status is one tessaron documents;
// - the archive reaches the archiver whole, in one word;
// - IN holds no bytes that were not a bundle's (an ARC bundle perhaps
//   sorted), and no bundle twice (set aside as BAD_ARC.nnn, kept, or deleted
//   after it was unpacked);
// - what lands in the destination is a member the archiver made, and in
//   mail-bundle mode only packets (*.PKT).
// A configuration line that could name a place outside the scratch
// directory is refused; the archivers are found only in the stub's directory.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "fuzz_support.h"
#include "tessaron/run.h"
#include "tessaron/status.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBundleNames[] = {"0000FFFF.MO0", "0001 FFFE.TU1", "FFFF0000.WE2",
                                        "12345678.TH3", "ABCDEF01.FR4",  "A B.SA5"};
constexpr const char* kArchivers[] = {"unzip", "lha", "arj", "7z", "nomarch", "arc", "arc2", "arc6", "stub"};

// The stub's directory (the only one on PATH), its log and its script; kept
// from input to input.
class Stub {
 public:
  Stub() {
    fs::create_directory(fs::path(home_.path()) / "bin");
    for (const char* name : kArchivers) {
      fs::create_symlink(FUZZ_ARCHIVER_STUB, fs::path(home_.path()) / "bin" / name);
    }
    ::setenv("PATH", (home_.path() + "/bin").c_str(), 1);
    ::setenv("FUZZ_STUB_LOG", log().c_str(), 1);
    ::setenv("FUZZ_STUB_SCRIPT", (home_.path() + "/script").c_str(), 1);
  }
  void prepare(std::string_view script) const {
    fs::remove(log());
    home_.write("script", script);
  }
  // Each call's arguments.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> calls;
    const std::string text = home_.read("stub.log");
    std::vector<std::string> args;
    std::string arg;
    for (const char c : text) {
      if (c == '\0') {
        args.push_back(arg);
        arg.clear();
      } else if (c == '\n' && arg.empty()) {
        calls.push_back(args);
        args.clear();
      } else {
        arg += c;
      }
    }
    return calls;
  }

 private:
  std::string log() const { return home_.path() + "/stub.log"; }
  fuzz::ScratchDirectory home_;
};

// The member bytes the script makes: it is the exit status, then names and
// bytes, cut at the stub's own marker.
std::set<std::string> member_bytes(std::string_view script) {
  constexpr std::string_view kScriptMarker = "\n@@@@\n";
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at; (at = script.find(kScriptMarker, start)) != std::string_view::npos;
       start = at + kScriptMarker.size()) {
    pieces.push_back(script.substr(start, at - start));
  }
  pieces.push_back(script.substr(start));
  std::set<std::string> bytes;
  for (std::size_t i = 2; i < pieces.size(); i += 2) bytes.emplace(pieces[i]);
  return bytes;
}

// The bundle as it came, or (an ARC bundle, which mail-bundle mode always
// sorts) the same members in another order.
bool same_bundle(const std::string& bytes, const std::string& original) {
  if (bytes == original) return true;
  std::vector<fuzz::ArcMember> now, before;
  if (!fuzz::arc_members_of(bytes, now) || !fuzz::arc_members_of(original, before)) return false;
  std::sort(now.begin(), now.end());
  std::sort(before.begin(), before.end());
  return now == before;
}

bool ends_with_pkt(const std::string& name) {
  return name.size() >= 4 && dos::iequals(std::string_view(name).substr(name.size() - 4), ".PKT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Stub stub;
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
  stub.prepare(script);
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

  const int status = tessaron::run(args, scratch.path() + "/tessaron", fuzz::null_console());
  if (status < tessaron::kStatusDone || status > tessaron::kStatusMembersLeftOut) {
    fuzz::fail("tessaron ended with a status it does not document");
  }
  const std::string inbound = scratch.path() + "/IN/";
  // Wherever the bundle directory stands in an argument, a whole bundle path
  // stands (a template may put text around %3, but a blank never splits it).
  for (const auto& call : stub.calls()) {
    for (const auto& arg : call) {
      for (std::size_t at = arg.find(inbound); at != std::string::npos; at = arg.find(inbound, at + 1)) {
        const bool whole = std::any_of(bundles.begin(), bundles.end(), [&](const auto& bundle) {
          return arg.compare(at, bundle.first.size(), bundle.first) == 0;
        });
        if (!whole) fuzz::fail("the archive reached the archiver other than as one word of its path");
      }
    }
  }
  std::vector<bool> used(unplaced.size(), false);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(inbound, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string bytes = scratch.read("IN/" + entry.path().filename().string());
    bool matched = false;
    for (std::size_t i = 0; i < unplaced.size() && !matched; ++i) {
      if (!used[i] && same_bundle(bytes, unplaced[i])) used[i] = matched = true;
    }
    if (!matched) fuzz::fail("IN holds bytes that were no bundle's, or a bundle twice");
  }
  const auto members = member_bytes(script);
  for (const auto& entry : fs::directory_iterator(scratch.path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(error) || name == "TESSARON.CFG") continue;
    if (!members.contains(scratch.read(name))) fuzz::fail("the destination holds a file no archiver made");
    if (bundle_mode && !ends_with_pkt(name)) fuzz::fail("mail-bundle mode placed a member that is no packet");
  }
  return 0;
}
