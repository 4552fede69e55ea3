// tessaron with the sample configuration and Debian's real archivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "arc_fixture.h"
#include "bundle_writers.h"
#include "common/ascii.h"
#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tessaron::testing;

class ArchiversTest : public testing::Test {
 protected:
  e2e::Sandbox box;

  void SetUp() override {
    if (const auto missing = missing_archiver()) GTEST_SKIP() << "skipped: " << *missing << " not installed";
    box.mkdir("pack");
    box.mkdir("work/in");
    box.mkdir("work/out");
  }
  e2e::RunResult tessaron(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    e2e::RunOptions options;
    options.args = std::move(args);
    options.args.push_back("-C" + sample_config_copy(box));
    options.env = std::move(env);
    options.cwd = box.path("work/out");
    return box.run(kTessaron, options);
  }
  // The contents of the file in a directory whose name equals `name` in any case.
  std::optional<std::string> member(const std::string& directory, const std::string& name) const {
    for (const auto& found : box.list(directory))
      if (dos::iequals(found, name)) return box.read(directory + "/" + found);
    return std::nullopt;
  }
  // Every regular file below the sandbox, relative to it.
  std::vector<std::string> all_files() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(box.root()))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), box.root()).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(ArchiversTest, MailBundlesOfEveryKindAreUnpackedAndDeleted) {
  for (const char* name : {"ZIPMAIL.PKT", "ARCMAIL.PKT", "ARCOLD.PKT", "ARJMAIL.PKT", "SZMAIL.PKT"})
    box.write(std::string("pack/") + name, std::string("mail packet ") + name);
  // ARCOLD.PKT is older but packed second, so the sorter has work to do.
  fs::last_write_time(box.path("pack/ARCOLD.PKT"),
                      fs::last_write_time(box.path("pack/ARCMAIL.PKT")) - std::chrono::hours(5));
  const fs::path pack_dir = box.path("pack");
  pack(box, "zip", {"-q", "../work/in/0000FFFE.MO0", "ZIPMAIL.PKT"}, pack_dir);
  pack_arc(box, "../work/in/00000001.TU0", {"ARCMAIL.PKT", "ARCOLD.PKT"}, pack_dir);
  box.write("work/in/00000002.WE0", lha_archive({{"LHAMAIL.PKT", "mail packet LHAMAIL.PKT"}}));
  pack(box, "arj", {"a", "../work/in/00000003.TH0", "ARJMAIL.PKT", "-y"}, pack_dir);
  pack(box, "7z", {"a", "-bd", "../work/in/00000004.FR0", "SZMAIL.PKT"}, pack_dir);
  box.write("work/in/00000005.SA0", std::string("PK\x03\x04", 4) + std::string(200, 'x'));  // damaged zip
  box.write("work/in/00000006.SU0", std::string("\x60\xEA", 2) + "not really arj");         // damaged arj
  box.write("work/out/ZIPMAIL.PKT", "an older packet, never replaced");

  const auto result = tessaron({"-F", "../in"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const char* name : {"ARCMAIL.PKT", "ARCOLD.PKT", "LHAMAIL.PKT", "ARJMAIL.PKT", "SZMAIL.PKT"})
    EXPECT_EQ(member("work/out", name), std::string("mail packet ") + name) << name << "\n" << result.out;
  // The taken name keeps its packet; the new one gets a free eight-hex-digit name.
  EXPECT_EQ(member("work/out", "ZIPMAIL.PKT"), "an older packet, never replaced");
  std::vector<std::string> renamed;
  for (const auto& name : box.list("work/out"))
    if (box.read("work/out/" + name) == "mail packet ZIPMAIL.PKT") renamed.push_back(name);
  ASSERT_EQ(renamed.size(), 1u) << result.out;
  EXPECT_TRUE(std::regex_match(renamed[0], std::regex("[0-9A-F]{8}\\.PKT"))) << renamed[0];
  EXPECT_NE(result.out.find("Packet ZIPMAIL.PKT is placed as " + renamed[0] + ": its name is taken.\n"),
            std::string::npos);
  EXPECT_EQ(box.list("work/in"), (std::vector<std::string>{"BAD_ARC.000", "BAD_ARC.001"})) << result.out;
  EXPECT_NE(result.out.find("Highest ARC level found: "), std::string::npos);
  EXPECT_NE(result.out.find("  Copying: ARCOLD.PKT"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Renaming ../in/00000005.SA0 to ../in/BAD_ARC."), std::string::npos);
}

TEST_F(ArchiversTest, LhaExtractsTheStoredArchivesTheTestsWrite) {
  box.write("work/in/TEST.LZH", lha_archive({{"ONE.PKT", "first"}, {"TWO.PKT", std::string(3000, 'z')}}));
  e2e::RunOptions options;
  options.args = {"-t", "../in/TEST.LZH"};
  options.cwd = box.path("work/out");
  const auto checked = box.run(*find_program("lha"), options);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  const auto result = tessaron({"../in/test.lzh"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(member("work/out", "ONE.PKT"), "first");
  EXPECT_EQ(member("work/out", "TWO.PKT"), std::string(3000, 'z'));
  EXPECT_TRUE(box.exists("work/in/TEST.LZH"));  // single-archive mode without -D keeps it
}

// Bundles come from the network: a member named "../X" or with an absolute
// name must not land outside the current directory, whatever the archiver.
TEST_F(ArchiversTest, NothingLandsOutsideTheCurrentDirectory) {
  const std::string abs = box.path("abs").string();
  box.mkdir("abs");
  box.mkdir("pack/sub");
  const std::string ok = "inside";
  box.write("work/in/00000001.MO0",
            zip_archive({{"../ZIPUP.PKT", "x"}, {abs + "/ZIPABS.PKT", "x"}, {"ZIPOK.PKT", ok}}));
  box.write("work/in/00000002.TU0",
            lha_archive({{"../LHAUP.PKT", "x"}, {abs + "/LHAABS.PKT", "x"}, {"LHAOK.PKT", ok}}));
  box.write("work/in/00000003.WE0",
            arc_archive({{"../ARCUP.PKT", 1, 1, "x"}, {"/ARCABS.PKT", 2, 1, "x"}, {"ARCOK.PKT", 3, 1, ok}}));
  // arj -jf and 7z -spf store the names exactly as given, "../" and "/" included.
  for (const char* name : {"pack/ARJUP.PKT", "pack/SZUP.PKT", "abs/ARJABS.PKT", "abs/SZABS.PKT"}) box.write(name, "x");
  box.write("pack/sub/ARJOK.PKT", ok);
  box.write("pack/sub/SZOK.PKT", ok);
  const fs::path sub = box.path("pack/sub");
  pack(box, "arj", {"a", "-jf", "-y", "../../work/in/00000004.TH0", "../ARJUP.PKT", abs + "/ARJABS.PKT", "ARJOK.PKT"},
       sub);
  pack(box, "7z", {"a", "-bd", "-spf", "../../work/in/00000005.FR0", "../SZUP.PKT", abs + "/SZABS.PKT", "SZOK.PKT"},
       sub);
  fs::remove_all(box.path("pack"));
  fs::remove_all(box.path("abs"));
  box.mkdir("abs");
  ASSERT_FALSE(fs::exists("/ARCABS.PKT"));

  const auto result = tessaron({"-F", "../in"});
  EXPECT_EQ(result.status, 0) << result.out;
  // unzip warns about the names it mends: the bundle is set aside whole.
  EXPECT_NE(result.out.find("Renaming ../in/00000001.MO0 to ../in/BAD_ARC.000.\n"), std::string::npos) << result.out;
  std::vector<std::string> outside;
  for (const auto& file : all_files())
    if (file.rfind("work/out/", 0) != 0 && file.rfind("work/in/BAD_ARC.", 0) != 0 && file != "TESSARON.SAMPLE.CFG")
      outside.push_back(file);
  EXPECT_EQ(outside, std::vector<std::string>{}) << result.out;
  EXPECT_FALSE(fs::exists("/ARCABS.PKT"));
  // nomarch writes "../" as ".._", a hidden name that is no packet: set aside whole too.
  EXPECT_NE(result.out.find("Error: ../in/00000003.WE0 holds .._ARCUP.PKT, which is not a mail packet"),
            std::string::npos)
      << result.out;
  for (const char* name : {"LHAOK.PKT", "ARJOK.PKT", "SZOK.PKT"})
    EXPECT_EQ(member("work/out", name), ok) << name << "\n" << result.out;
  EXPECT_FALSE(member("work/out", "ZIPOK.PKT"));
  EXPECT_FALSE(member("work/out", "ARCOK.PKT"));
  for (const auto& file : box.list("work/out")) EXPECT_FALSE(fs::is_directory(box.path("work/out/" + file))) << file;
}

// Methods and dates from nomarch's own listing: "name  method (Name)  packed  size  date time  crc".
struct ListedMember {
  std::string name;
  int method;
  std::string stamp;
};

std::vector<ListedMember> nomarch_listing(const e2e::Sandbox& box, const fs::path& archive) {
  e2e::RunOptions options;
  options.args = {"-lvU", archive.string()};
  const auto result = box.run(*find_program("nomarch"), options);
  std::vector<ListedMember> members;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    ListedMember m;
    std::string method_name, packed, size, date, time;
    if (fields >> m.name >> m.method >> method_name >> packed >> size >> date >> time) {
      m.stamp = date + " " + time;
      members.push_back(m);
    }
  }
  return members;
}

TEST_F(ArchiversTest, RealArcArchivesAreTypedSortedAndStayReadable) {
  const auto data = e2e::shared_data("arc");
  if (!data) GTEST_SKIP() << "skipped: ../shared/data/arc not present";
  int archives = 0;
  for (const auto& entry : fs::directory_iterator(*data)) {
    if (entry.path().extension() != ".arc") continue;
    ++archives;
    const std::string label = entry.path().filename().string();
    fs::remove_all(box.path("work/out"));
    box.mkdir("work/out");
    const fs::path copy = box.path("work/in/TEST.ARC");
    fs::remove(copy);  // the shared copies are read-only: only root could write over one
    fs::copy_file(entry.path(), copy);
    const std::string before = box.read("work/in/TEST.ARC");
    const auto listed = nomarch_listing(box, copy);
    ASSERT_FALSE(listed.empty()) << label;
    int highest = 0;
    for (const auto& m : listed) highest = std::max(highest, m.method);

    const auto result = tessaron({"../in/TEST.ARC"});
    EXPECT_EQ(result.status, 0) << label << "\n" << result.out;
    EXPECT_NE(result.out.find("Highest ARC level found: " + std::to_string(highest) + ".\n"), std::string::npos)
        << label << "\n"
        << result.out;
    const auto after = nomarch_listing(box, copy);
    if (result.out.find("Already in order, not changed.\n") != std::string::npos) {
      EXPECT_EQ(box.read("work/in/TEST.ARC"), before) << label;
    } else {
      EXPECT_NE(box.read("work/in/TEST.ARC"), before) << label;
      EXPECT_TRUE(std::is_sorted(after.begin(), after.end(), [](const ListedMember& a, const ListedMember& b) {
        return a.stamp < b.stamp;
      })) << label;
    }
    auto names = [](std::vector<ListedMember> v) {
      std::vector<std::string> n;
      for (auto& m : v) n.push_back(m.name);
      std::sort(n.begin(), n.end());
      return n;
    };
    EXPECT_EQ(names(after), names(listed)) << label;
    e2e::RunOptions test_options;
    test_options.args = {"-t", copy.string()};
    const auto tested = box.run(*find_program("nomarch"), test_options);
    EXPECT_EQ(tested.status, 0) << label << "\n" << tested.out << tested.err;
    for (const auto& m : listed) EXPECT_TRUE(member("work/out", m.name)) << label << ": " << m.name;
  }
  EXPECT_EQ(archives, 10);
}

// The process stopped right after each file change of a run that sorts an
// ARC bundle, unpacks it with nomarch and places its packets: the next run
// ends with every packet placed exactly once.
TEST_F(ArchiversTest, AStopAfterAnyFileChangeOfASortedBundleLosesNothing) {
  const std::vector<ArcMember> members{{"C.PKT", 3, 1, "third"}, {"A.PKT", 1, 1, "first"}, {"B.PKT", 2, 1, "second"}};
  const std::string original = arc_archive(members);
  int stops = 0;
  for (int change = 1; change < 40; ++change) {
    SCOPED_TRACE(change);
    fs::remove_all(box.path("work"));
    box.mkdir("work/in");
    box.mkdir("work/out");
    box.write("work/in/00000001.MO0", original);
    const auto stopped = tessaron({"-F", "-Q", "../in"}, {{"DOS_FAULT", "stop:" + std::to_string(change)}});
    if (stopped.status != 99) break;
    ++stops;
    const auto rerun = tessaron({"-F", "-Q", "../in"});
    EXPECT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_TRUE(box.list("work/in").empty()) << rerun.out;
    EXPECT_EQ(box.list("work/out"), (std::vector<std::string>{"A.PKT", "B.PKT", "C.PKT"})) << rerun.out;
    EXPECT_EQ(box.read("work/out/A.PKT") + box.read("work/out/B.PKT") + box.read("work/out/C.PKT"), "firstsecondthird");
  }
  // Four writes and the rename of the sort, the record, three packets, the
  // deletion of the bundle, of the staging record and of the staging directory.
  EXPECT_EQ(stops, 12);
}

}  // namespace
