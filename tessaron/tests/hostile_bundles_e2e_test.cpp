// Bundles from the network, tried as an attacker would, with the shipped
// configuration and Debian's real archivers: none of them runs a command,
// replaces a file or loses mail. Every packet a bundle held is placed once or
// is still inside a bundle (its own or BAD_ARC.nnn).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "arc_fixture.h"
#include "bundle_writers.h"
#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tessaron::testing;

constexpr const char* kBanner = "Tessaron 2.1 - FidoNet mail archive unpacker\n";

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A small tmpfs mounted on a directory for as long as this lives; nothing
// when mounting is not permitted here.
class SmallDisk {
 public:
  SmallDisk(const fs::path& where, const std::string& size, bool read_only = false) : where_(where) {
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", read_only ? MS_RDONLY : 0,
                       ("size=" + size + ",mode=0755").c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  std::uint64_t free_bytes() const {
    struct statvfs info {};
    ::statvfs(where_.c_str(), &info);
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }

 private:
  fs::path where_;
  bool mounted_ = false;
};

class HostileBundles : public testing::Test {
 protected:
  e2e::Sandbox box;

  void SetUp() override {
    if (const auto missing = missing_archiver()) GTEST_SKIP() << "skipped: " << *missing << " not installed";
    box.mkdir("pack");
    box.mkdir("in");
    box.mkdir("out");
  }
  e2e::RunResult tessaron(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                          const std::string& config = "", const std::string& cwd = "out") {
    e2e::RunOptions options;
    options.args = std::move(args);
    options.args.push_back("-C" + (config.empty() ? sample_config_copy(box) : config));
    options.env = std::move(env);
    options.unset_env = {"ZIREZAD", "DOS_FAULT"};
    options.cwd = box.path(cwd);
    return box.run(kTessaron, options);
  }
  // A configuration of the shipped one and some lines of its own.
  std::string config_with(const std::string& lines) {
    const auto file =
        box.write("extra.cfg", box.read(fs::path(kSampleConfig)) + "BEGIN TESSARON\n" + lines + "END TESSARON\n");
    fs::permissions(file, fs::perms(0644));
    return file.string();
  }
  // Packs files (name, bytes) with a real packer into in/<bundle>.
  void packed(const std::string& packer, const std::string& bundle, const std::vector<StoredMember>& files,
              std::vector<std::string> switches = {}) {
    fs::remove_all(box.path("pack"));
    box.mkdir("pack");
    std::vector<std::string> names;
    for (const auto& f : files) {
      box.write("pack/" + f.name, f.data);
      names.push_back(f.name);
    }
    const std::string target = "../in/" + bundle;
    std::vector<std::string> args;
    if (packer == "zip") args = {"-q", "-X"};
    if (packer == "7z") args = {"a", "-bd"};
    if (packer == "arj") args = {"a", "-y"};
    args.insert(args.end(), switches.begin(), switches.end());
    if (packer == "arc") {
      pack_arc(box, target, names, box.path("pack"));
      return;
    }
    args.push_back(target);
    args.insert(args.end(), names.begin(), names.end());
    pack(box, packer, args, box.path("pack"));
  }
  // Gives the bundles of in/ the order of their names, oldest first.
  void order_by_name() {
    auto names = box.list("in");
    std::sort(names.begin(), names.end());
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& name : names) fs::last_write_time(box.path("in/" + name), when += std::chrono::seconds(10));
  }
  // Every regular file and link below the sandbox outside in/, out/ and pack/.
  std::vector<std::string> strays() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(box.root())) {
      const std::string name = entry.path().lexically_relative(box.root()).string();
      if (entry.is_directory() || name.starts_with("in/") || name.starts_with("out/") || name.starts_with("pack/") ||
          name == "extra.cfg" || name == "TESSARON.SAMPLE.CFG")
        continue;
      found.push_back(name);
    }
    return found;
  }
};

// A bundle holding anything but regular *.PKT files is set aside whole, with
// a line naming the member, and none of its members is placed: a TESSARON.CFG
// (whose command would run at the next run), a link, a name like a bundle
// waiting, the sorter's temporary file, a BAD_ARC name, an executable.
TEST_F(HostileBundles, BundlesHoldingAnythingButPacketsAreSetAsideWhole) {
  const std::string rogue_config =
      "BEGIN TESSARON\nSIGNATURE 0 \"\" \"\" \"\" touch " + box.path("pwned").string() + "\nEND TESSARON\n";
  struct Case {
    const char* label;
    std::function<void()> make;
    std::string line;
  } cases[] = {
      {"configuration",
       [&] {
         packed("zip", "00000001.MO0", {{"12345678.PKT", "mail"}, {"TESSARON.CFG", rogue_config}});
       },
       "holds TESSARON.CFG, which is not a mail packet"},
      {"symlink",
       [&] {
         fs::remove_all(box.path("pack"));
         box.mkdir("pack");
         box.write("pack/12345678.PKT", "mail");
         fs::create_symlink("/etc/passwd", box.path("pack/LINK.PKT"));
         pack(box, "zip", {"-q", "-y", "../in/00000001.MO0", "12345678.PKT", "LINK.PKT"}, box.path("pack"));
       },
       "holds LINK.PKT, which is not a regular file"},
      {"bundle name",
       [&] {
         packed("zip", "00000001.MO0", {{"12345678.PKT", "mail"}, {"0000FFFF.MO0", "PK"}});
       },
       "holds 0000FFFF.MO0, which is not a mail packet"},
      {"sort file",
       [&] {
         box.write("in/00000001.MO0", arc_archive({{"12345678.PKT"}, {"VEVORAMP.$$$"}}));
       },
       "holds VEVORAMP.$$$, which is not a mail packet"},
      {"bad arc name",
       [&] {
         box.write("in/00000001.MO0", lha_archive({{"12345678.PKT", "mail"}, {"BAD_ARC.000", "x"}}));
       },
       "holds bad_arc.000, which is not a mail packet"},  // lha writes lower case
      {"executable",
       [&] {
         packed("7z", "00000001.MO0", {{"12345678.PKT", "mail"}, {"unzip", "#!/bin/sh\ntouch pwned\n"}});
       },
       "holds unzip, which is not a mail packet"},
      {"other file",
       [&] {
         packed("arj", "00000001.MO0", {{"12345678.PKT", "mail"}, {"NODELIST.123", "x"}});
       },
       "holds NODELIST.123, which is not a mail packet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(box.path("in"));
    fs::remove_all(box.path("out"));
    box.mkdir("in");
    box.mkdir("out");
    c.make();
    const std::string bytes = box.read("in/00000001.MO0");
    const auto result = tessaron({"-F", "-Q", "../in"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("Error: ../in/00000001.MO0 " + c.line + "; nothing of it is placed.\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Renaming ../in/00000001.MO0 to ../in/BAD_ARC.000.\n"), std::string::npos);
    EXPECT_EQ(box.list("in"), std::vector<std::string>{"BAD_ARC.000"});
    EXPECT_EQ(box.read("in/BAD_ARC.000"), bytes);
    EXPECT_EQ(box.list("out"), std::vector<std::string>{}) << result.out;
    // Run again where a placed TESSARON.CFG would be found first.
    e2e::RunOptions again;
    again.args = {"-F", "-Q", "../in"};
    again.cwd = box.path("out");
    again.unset_env = {"ZIREZAD"};
    EXPECT_EQ(box.run(kTessaron, again).status, 1);
    EXPECT_EQ(strays(), std::vector<std::string>{});
  }
}

// Two bundles of one run holding the same packet name both deliver: the
// second packet gets the next free eight-hex-digit name.
TEST_F(HostileBundles, TwoBundlesWithTheSamePacketNameKeepBothPackets) {
  box.write("pack/12345678.PKT", "from the zip");
  fs::permissions(box.path("pack/12345678.PKT"), fs::perms(04755));  // bits unzip would restore
  pack(box, "zip", {"-q", "-X", "../in/00000001.MO0", "12345678.PKT"}, box.path("pack"));
  box.write("in/00000002.TU0", arc_archive({{"12345678.PKT", dos::pack_date(2026, 12, 20), 0, "from the arc"}}));
  box.write("out/12345679.PKT", "waiting for the tosser");
  order_by_name();
  const auto result = tessaron({"-F", "-Q", "../in"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Packet 12345678.PKT is placed as 1234567A.PKT: its name is taken.\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(box.list("out"), (std::vector<std::string>{"12345678.PKT", "12345679.PKT", "1234567A.PKT"}));
  EXPECT_EQ(box.read("out/12345678.PKT"), "from the zip");
  EXPECT_EQ(box.read("out/12345679.PKT"), "waiting for the tosser");
  EXPECT_EQ(box.read("out/1234567A.PKT"), "from the arc");
  const auto mode = fs::status(box.path("out/12345678.PKT")).permissions();
  EXPECT_EQ(mode & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec | fs::perms::set_uid),
            fs::perms::none);
  EXPECT_TRUE(box.list("in").empty());
}

// A truncated bundle of each format places nothing: no half packet for the
// tosser; each is set aside whole and the run goes on to the good one.
TEST_F(HostileBundles, TruncatedBundlesPlaceNoPartialPacket) {
  const std::string packet = noise(40000, 1);
  const std::vector<StoredMember> files{{"12345678.PKT", packet}, {"12345679.PKT", packet.substr(0, 20000)}};
  box.write("in/00000001.MO0", arc_archive({{"12345678.PKT", 1, 1, packet}, {"12345679.PKT", 2, 1, packet}}));
  box.write("in/00000002.MO0", lha_archive(files));
  packed("zip", "00000003.MO0", files);
  packed("arj", "00000004.MO0", files);
  packed("7z", "00000005.MO0", files);
  for (const auto& name : box.list("in"))
    fs::resize_file(box.path("in/" + name), fs::file_size(box.path("in/" + name)) * 3 / 4);
  packed("zip", "00000006.MO0", {{"0000000A.PKT", "good"}});
  order_by_name();
  const auto result = tessaron({"-F", "-Q", "../in"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(box.list("in"),
            (std::vector<std::string>{"BAD_ARC.000", "BAD_ARC.001", "BAD_ARC.002", "BAD_ARC.003", "BAD_ARC.004"}))
      << result.out;
  EXPECT_EQ(box.list("out"), std::vector<std::string>{"0000000A.PKT"}) << result.out;
}

// Names with "../", absolute names and newlines, in each format the tests can
// write them: nothing lands outside, no placed name holds a control character,
// and every packet is placed or still in its bundle.
TEST_F(HostileBundles, HostileMemberNamesGiveALineAndLoseNothing) {
  const std::string abs = box.path("abs").string();
  const std::vector<StoredMember> files{
      {"../UP.PKT", "up"}, {abs + "/ABS.PKT", "abs"}, {"NL\nX.PKT", "newline"}, {"OK.PKT", "ok"}};
  box.write("in/00000001.MO0", zip_archive(files));
  box.write("in/00000002.MO0", lha_archive(files));
  std::vector<ArcMember> arc_members;
  for (const auto& f : files) arc_members.push_back({f.name, 1, 1, f.data});
  box.write("in/00000003.MO0", arc_archive(arc_members));
  order_by_name();
  const auto result = tessaron({"-F", "-Q", "../in"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(strays(), std::vector<std::string>{}) << result.out;
  for (const auto& name : box.list("out")) {
    EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << name;
  }
  // Each bundle either delivered its four packets or is kept whole.
  const auto set_aside = box.list("in");
  EXPECT_EQ(box.list("out").size() + 4 * set_aside.size(), 12u) << result.out;
  for (const auto& name : set_aside) EXPECT_TRUE(name.starts_with("BAD_ARC.")) << name;
  // lha writes the newline name as it is: the bundle is refused with a line that shows it.
  EXPECT_NE(result.out.find("Error: ../in/00000002.MO0 holds nl\\x0Ax.pkt, which is not a mail packet"),
            std::string::npos)
      << result.out;
  // nomarch writes "../" as ".._", a hidden name that is no packet.
  EXPECT_NE(result.out.find("Error: ../in/00000003.MO0 holds .._UP.PKT, which is not a mail packet"), std::string::npos)
      << result.out;
}

// Two members of one bundle that unpack to the same name (the same name
// twice, or one name in two member directories, which the archivers drop):
// no archiver may write the second over the first. Each bundle delivers both
// packets or is set aside whole.
TEST_F(HostileBundles, MembersOfOneNameInABundleAreNeverWrittenOverEachOther) {
  const std::vector<StoredMember> twice{{"12345678.PKT", "first packet"}, {"12345678.PKT", "second packet"}};
  const std::vector<StoredMember> in_two_directories{{"A/12345678.PKT", "first packet"},
                                                     {"B/12345678.PKT", "second packet"}};
  box.write("in/00000001.MO0", zip_archive(twice));
  box.write("in/00000002.MO0", zip_archive(in_two_directories));
  box.write("in/00000003.MO0", lha_archive(twice));
  box.write("in/00000004.MO0", lha_archive(in_two_directories));
  box.write("in/00000005.MO0",
            arc_archive({{"12345678.PKT", 1, 1, "first packet"}, {"12345678.PKT", 1, 2, "second packet"}}));
  fs::remove_all(box.path("pack"));
  box.mkdir("pack/A");
  box.mkdir("pack/B");
  box.write("pack/A/12345678.PKT", "first packet");
  box.write("pack/B/12345678.PKT", "second packet");
  pack(box, "arj", {"a", "-y", "../in/00000006.MO0", "A/12345678.PKT", "B/12345678.PKT"}, box.path("pack"));
  pack(box, "7z", {"a", "-bd", "../in/00000007.MO0", "A/12345678.PKT", "B/12345678.PKT"}, box.path("pack"));
  order_by_name();
  std::map<std::string, std::string> bundles;
  for (const auto& name : box.list("in")) bundles[box.read("in/" + name)] = name;
  const auto result = tessaron({"-F", "-Q", "../in"});
  EXPECT_EQ(result.status, 0) << result.out;
  std::size_t delivered = 0;
  for (const auto& name : box.list("out")) {
    const std::string packet = box.read("out/" + name);
    EXPECT_TRUE(packet == "first packet" || packet == "second packet") << name;
    delivered += packet == "first packet" ? 1 : 0;
  }
  // Every first packet written over would be missing: each is placed, or its
  // bundle is still there whole.
  std::size_t kept_whole = 0;
  for (const auto& name : box.list("in")) {
    EXPECT_TRUE(name.starts_with("BAD_ARC.")) << name;
    EXPECT_TRUE(bundles.contains(box.read("in/" + name))) << name << " is not a bundle as it came";
    ++kept_whole;
  }
  EXPECT_EQ(delivered + kept_whole, 7u) << result.out;
  EXPECT_EQ(box.list("out").size(), 2 * delivered) << result.out;
}

// A bomb hits a limit before it harms: the per-file limit (a lower one set in
// TESSARON.CFG), the member count, each filled exactly and passed by one.
TEST_F(HostileBundles, LimitsOfTheConfigurationStopBombsAndAllowWhatFitsExactly) {
  const std::string config = config_with("MAXFILESIZE 64K\nMAXMEMBERS 20\n");
  std::vector<StoredMember> twenty, thirty;
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.PKT", i);
    if (i < 20) twenty.push_back({name, ""});
    thirty.push_back({name, ""});
  }
  packed("zip", "00000001.MO0", {{"12345678.PKT", std::string(65536, '\0')}});
  packed("zip", "00000002.MO0", {{"12345679.PKT", std::string(65537, '\0')}});
  packed("zip", "00000003.MO0", twenty);
  packed("zip", "00000004.MO0", thirty);
  order_by_name();
  const auto result = tessaron({"-F", "-Q", "../in"}, {}, config);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(
      result.out.find("Error: a member of ../in/00000002.MO0 is larger than 65536 bytes; nothing of it is placed.\n"),
      std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Error: ../in/00000004.MO0 holds more than 20 members; nothing of it is placed.\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"BAD_ARC.000", "BAD_ARC.001"}));
  const auto placed = box.list("out");
  EXPECT_EQ(placed.size(), 21u);
  EXPECT_EQ(fs::file_size(box.path("out/12345678.PKT")), 65536u);
  EXPECT_FALSE(box.exists("out/12345679.PKT"));
}

// The machine's trouble is not the bundle's fault: with the archivers missing
// from PATH the run stops at the first bundle and says why; every bundle keeps
// its name.
TEST_F(HostileBundles, AMissingArchiverStopsTheRun) {
  packed("zip", "00000001.MO0", {{"12345678.PKT", "mail"}});
  box.write("in/00000002.TU0", arc_archive({{"12345679.PKT"}}));
  order_by_name();
  const auto result = tessaron({"-F", "-Q", "../in"}, {{"PATH", box.path("nothing").string()}});
  EXPECT_EQ(result.status, 10);
  EXPECT_EQ(result.out, std::string(kBanner) +
                            "Error in execution; reason given: Path or file name too long.\n"
                            "Error: cannot start unzip: not found on PATH.\n");
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"00000001.MO0", "00000002.TU0"}));
  EXPECT_EQ(box.list("out"), std::vector<std::string>{});
}

// On a small disk: one already full, or read-only, stops the run with the
// bundles kept; a bomb against its free space (one huge member, or many that add up) is set
// aside, the disk left as it was, and the good bundle after it unpacked.
TEST_F(HostileBundles, ASmallDiskIsNeverFilledByABundle) {
  {
    SmallDisk disk(box.path("out"), "256k");
    if (!disk.mounted()) GTEST_SKIP() << "skipped: mounting a tmpfs is not permitted here";
    packed("zip", "00000001.MO0", {{"12345678.PKT", noise(20000, 2)}});
    std::string filler(4096, 'f');
    {
      std::FILE* file = std::fopen(box.path("out/FILLER").c_str(), "wb");
      while (std::fwrite(filler.data(), 1, filler.size(), file) == filler.size() && std::fflush(file) == 0) {
      }
      std::fclose(file);
    }
    const auto result = tessaron({"-F", "-Q", "../in"});
    EXPECT_EQ(result.status, 11) << result.out;
    EXPECT_NE(result.out.find("Error: the destination is full ("), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("make room and run again.\n"), std::string::npos) << result.out;
    EXPECT_EQ(box.list("in"), std::vector<std::string>{"00000001.MO0"});
  }
  {
    // A read-only destination (root writes anywhere else) is the machine's trouble too.
    SmallDisk read_only(box.path("out"), "256k", true);
    ASSERT_TRUE(read_only.mounted());
    const auto result = tessaron({"-F", "-Q", "../in"});
    EXPECT_EQ(result.status, 11) << result.out;
    EXPECT_EQ(result.out, std::string(kBanner) +
                              "Error: cannot make a staging directory in the destination: Read-only file system.\n");
    EXPECT_EQ(box.list("in"), std::vector<std::string>{"00000001.MO0"});
  }
  fs::remove_all(box.path("in"));
  box.mkdir("in");
  SmallDisk disk(box.path("out"), "2m");
  ASSERT_TRUE(disk.mounted());
  std::vector<StoredMember> many;
  for (int i = 0; i < 6; ++i) many.push_back({"0000000" + std::to_string(i) + ".PKT", std::string(1 << 20, '\0')});
  packed("zip", "00000001.MO0", {{"12345678.PKT", std::string(8 << 20, '\0')}});
  packed("zip", "00000002.MO0", many);
  packed("zip", "00000003.MO0", {{"0000000A.PKT", "good"}});
  order_by_name();
  const std::uint64_t before = disk.free_bytes();
  const auto result = tessaron({"-F", "-Q", "../in"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Error: a member of ../in/00000001.MO0 is larger than "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Error: ../in/00000002.MO0 unpacks to more than "), std::string::npos) << result.out;
  EXPECT_EQ(box.list("in"), (std::vector<std::string>{"BAD_ARC.000", "BAD_ARC.001"}));
  EXPECT_EQ(box.list("out"), std::vector<std::string>{"0000000A.PKT"});
  EXPECT_GE(disk.free_bytes() + 4096, before);
}

// Scripts around the real unzip, as the configured archiver.
// A destination filled by something else while the archiver runs makes the
// archiver fail: that is the machine's trouble, so the run stops and the
// bundle keeps its name, never set aside as BAD_ARC.nnn.
TEST_F(HostileBundles, ADiskFilledByOthersDuringTheUnpackStopsTheRun) {
  SmallDisk disk(box.path("out"), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "skipped: mounting a tmpfs is not permitted here";
  const auto script = box.write("fill-then-unzip", "#!/bin/sh\ndd if=/dev/zero of=" + box.path("out/FILLER").string() +
                                                       " bs=4k 2>/dev/null\nexec unzip -j -o \"$@\"\n");
  fs::permissions(script, fs::perms(0755));
  const auto config = box.write(
      "fill.cfg", "BEGIN TESSARON\nSIGNATURE 0 <50 4B 03 04> \"\" \"\" " + script.string() + " %3\nEND TESSARON\n");
  fs::permissions(config, fs::perms(0644));
  packed("zip", "00000001.MO0", {{"12345678.PKT", noise(200000, 3)}});
  const auto result = tessaron({"-F", "-Q", "../in"}, {}, config.string());
  EXPECT_EQ(result.status, 11) << result.out;
  EXPECT_NE(result.out.find("Error: the destination is full ("), std::string::npos) << result.out;
  EXPECT_EQ(box.list("in"), std::vector<std::string>{"00000001.MO0"}) << result.out;
  EXPECT_EQ(box.list("out"), std::vector<std::string>{"FILLER"}) << result.out;
}

class AroundTheArchiver : public HostileBundles {
 protected:
  std::string config;
  void SetUp() override {
    HostileBundles::SetUp();
    if (IsSkipped()) return;
    config = box.path("wrap.cfg").string();
    box.write("wrap.cfg", "BEGIN TESSARON\nSIGNATURE 0 <50 4B 03 04> \"\" \"\" " + box.path("wrap").string() +
                              " %3\nEND TESSARON\n");
    fs::permissions(config, fs::perms(0644));
  }
  void wrapper(const std::string& body) {
    box.write("wrap", "#!/bin/sh\n" + body + "\n");
    fs::permissions(box.path("wrap"), fs::perms(0755));
  }
};

// While a run unpacks, a second run in the same bundle directory or the same
// destination says so in one line and touches nothing.
TEST_F(AroundTheArchiver, TwoRunsAtOnce) {
  box.mkdir("in2");
  packed("zip", "00000001.MO0", {{"12345678.PKT", "mail"}});
  box.write("in2/00000002.MO0", "PK\x03\x04");
  const std::string second = "(cd " + box.path("out").string() + " && \"" + kTessaron + "\" -F -Q ";
  const std::string same_inbound = box.path("same-inbound.txt").string();
  const std::string same_destination = box.path("same-destination.txt").string();
  wrapper(second + "../in -C" + config + ") > " + same_inbound + "; echo $? >> " + same_inbound + "\n" + second +
          "../in2 -C" + config + ") > " + same_destination + "; echo $? >> " + same_destination + "\n" +
          "exec unzip -q -j \"$1\"");
  const auto result = tessaron({"-F", "-Q", "../in"}, {}, config);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(box.list("out"), std::vector<std::string>{"12345678.PKT"});
  EXPECT_EQ(box.read("same-inbound.txt"),
            std::string(kBanner) +
                "Another tessaron run is working in ../in/; this run ends without touching anything.\n12\n");
  EXPECT_EQ(
      box.read("same-destination.txt"),
      std::string(kBanner) + "Another tessaron run is working in .; this run ends without touching anything.\n12\n");
  EXPECT_EQ(box.list("in2"), std::vector<std::string>{"00000002.MO0"});
}

// A bundle a sender appends to while it is unpacked places nothing and keeps
// its name with every byte the sender wrote.
TEST_F(AroundTheArchiver, ABundleAppendedToWhileItIsUnpacked) {
  packed("zip", "00000001.MO0", {{"12345678.PKT", "mail"}});
  const std::string bytes = box.read("in/00000001.MO0");
  wrapper("unzip -q -j \"$1\" && printf 'more' >> \"$1\"");
  const auto result = tessaron({"-F", "-Q", "../in"}, {}, config);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, std::string(kBanner) +
                            "../in/00000001.MO0 changed while it was unpacked; nothing of it is placed, and it is left "
                            "for the next run.\n\n");
  EXPECT_EQ(box.list("out"), std::vector<std::string>{});
  EXPECT_EQ(box.read("in/00000001.MO0"), bytes + "more");
}

// A run killed while its archiver works leaves a staging directory without a
// record: the next run removes it with a line and unpacks the bundle once.
TEST_F(AroundTheArchiver, ARunKilledWhileUnpackingIsFinishedByTheNext) {
  packed("zip", "00000001.MO0", {{"12345678.PKT", "mail"}, {"12345679.PKT", "more mail"}});
  wrapper("unzip -q -j \"$1\" && kill -KILL $PPID");
  const auto killed = tessaron({"-F", "-Q", "../in"}, {}, config);
  EXPECT_EQ(killed.signal, SIGKILL);
  std::vector<std::string> left = box.list("out");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".tessaron."));
  wrapper("exec unzip -q -j \"$1\"");
  const auto result = tessaron({"-F", "-Q", "../in"}, {}, config);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(result.out.starts_with(std::string(kBanner) + "Removing " + left[0] +
                                     ": an earlier run stopped before its archive was unpacked.\n"))
      << result.out;
  EXPECT_EQ(box.list("out"), (std::vector<std::string>{"12345678.PKT", "12345679.PKT"}));
  EXPECT_TRUE(box.list("in").empty());
}

// Names like a staging directory's that tessaron did not make are left alone,
// and a destination reached through a symlink gets the packets in the real
// directory.
TEST_F(HostileBundles, StagingNamesTakenAndADestinationThroughASymlink) {
  box.mkdir("elsewhere");
  box.write("elsewhere/KEEP", "not tessaron's");
  box.write("out/.tessaron.AAAAAA", "a file with a staging name");
  fs::create_directory_symlink(box.path("elsewhere"), box.path("out/.tessaron.BBBBBB"));
  fs::create_directory_symlink(box.path("out"), box.path("outlink"));
  packed("zip", "00000001.MO0", {{"12345678.PKT", "mail"}});
  const auto result = tessaron({"-F", "-Q", "../in"}, {}, "", "outlink");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(result.out.starts_with(std::string(kBanner) +
                                     "Leaving .tessaron.AAAAAA alone: it is not a staging directory of this user.\n"
                                     "Leaving .tessaron.BBBBBB alone: it is not a staging directory of this user.\n"))
      << result.out;
  EXPECT_EQ(box.read("out/12345678.PKT"), "mail");
  EXPECT_EQ(box.read("out/.tessaron.AAAAAA"), "a file with a staging name");
  EXPECT_EQ(box.list("elsewhere"), std::vector<std::string>{"KEEP"});
}

// Single-archive mode replaces a file only with -O: without it a member whose
// name is taken (in any case) stays out, is reported, and the archive is kept.
// The weekly nodelist job unpacks an archive from the network with -O in the
// directory that holds its TESSARON.CFG: a member of that name must never
// replace the configuration in use, whose commands the next run would start.
TEST_F(HostileBundles, NoMemberReplacesTheConfigurationInUse) {
  const std::string sample = box.read(fs::path(kSampleConfig));
  box.write("out/TESSARON.CFG", sample);
  fs::permissions(box.path("out/TESSARON.CFG"), fs::perms(0644));
  const std::string rogue =
      "BEGIN TESSARON\nSIGNATURE 0 \"\" \"\" \"\" touch " + box.path("pwned").string() + "\nEND TESSARON\n";
  packed("zip", "NODEDIFF.A53", {{"NODEDIFF.353", "new diff"}, {"tessaron.cfg", rogue}});
  e2e::RunOptions options;
  options.args = {"-Q", "-D", "-O", "../in/NODEDIFF.A??"};
  options.unset_env = {"ZIREZAD", "DOS_FAULT"};
  options.cwd = box.path("out");
  const auto result = box.run(kTessaron, options);
  EXPECT_EQ(result.status, 13) << result.out;
  EXPECT_NE(
      result.out.find("Error: TESSARON.CFG is the configuration file in use; member tessaron.cfg is not unpacked.\n"),
      std::string::npos)
      << result.out;
  EXPECT_EQ(box.read("out/TESSARON.CFG"), sample);
  EXPECT_EQ(box.read("out/NODEDIFF.353"), "new diff");
  EXPECT_EQ(box.list("in"), std::vector<std::string>{"NODEDIFF.A53"});  // kept: a member is left out
  EXPECT_EQ(box.list("out"), (std::vector<std::string>{"NODEDIFF.353", "TESSARON.CFG"}));
  EXPECT_FALSE(box.exists("pwned"));
}

TEST_F(HostileBundles, SingleArchiveModeReplacesOnlyWhenAsked) {
  packed("zip", "NODEDIFF.ZIP", {{"NODEDIFF.A53", "new diff"}, {"README", "readme"}});
  box.write("out/nodediff.a53", "old diff");
  auto result = tessaron({"-Q", "-D", "../in/NODEDIFF.ZIP"});
  EXPECT_EQ(result.status, 13);
  EXPECT_NE(result.out.find("Error: nodediff.a53 exists; member NODEDIFF.A53 is not unpacked (-O replaces it).\n\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(box.read("out/nodediff.a53"), "old diff");
  EXPECT_EQ(box.read("out/README"), "readme");
  EXPECT_EQ(box.list("in"), std::vector<std::string>{"NODEDIFF.ZIP"});
  fs::remove(box.path("out/README"));
  result = tessaron({"-Q", "-D", "-O", "../in/NODEDIFF.ZIP"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(box.list("out"), (std::vector<std::string>{"README", "nodediff.a53"}));
  EXPECT_EQ(box.read("out/nodediff.a53"), "new diff");
  EXPECT_TRUE(box.list("in").empty());
}

}  // namespace
