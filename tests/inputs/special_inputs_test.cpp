// Every input file a console program opens by name, replaced by a named pipe
// that nobody writes to and by a directory: the run ends at once, with the
// message and status the program gives for an input it cannot open, and the
// entry is left as it was. A run that still waits is killed after a few
// seconds and the case fails; a run that works takes well under a second.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/sandbox.h"
#include "msgbase/area_records.h"
#include "msgbase/msg_header.h"

namespace {

namespace fs = std::filesystem;

// A program killed by this (a run waiting on its input) ends with 128 + 9.
constexpr const char* kLimiter = "/usr/bin/timeout";
// Text and not a number because it is passed as an argument; timeout reads it as seconds.
constexpr const char* kLimit = "5";
constexpr int kKilled = 137;

// Opening a pipe for reading blocks until a writer comes, while a directory can be opened for
// reading and only the read fails, so a program can handle one well and not the other.
enum class Kind { kPipe, kDirectory };

// The rows below fill this by position, so a new field belongs at the end with a default, or every
// row shifts. A row that sets a status must still give a list for absent, if only {}.
struct Case {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  // Paths within the sandbox. A name given here must not be among the files too: those are written
  // first, and mkfifo fails on a name that exists.
  std::vector<std::string> specials;                       // entries made a pipe or a directory
  std::vector<std::pair<std::string, std::string>> files;  // regular fixture files
  // Each text is looked for on its own anywhere in the output, so their order here is not checked.
  std::vector<std::string> output;                         // texts the standard output holds
  std::vector<std::string> absent = {};                    // texts it must not hold
  int status = 0;
};

// Builds the bytes of a stored message, header then body, with the number in both: message(5) has
// the subject "Subject 5" and the body "Body 5".
std::string message(int number) {
  msgbase::MsgHeader header{};
  const std::string subject = "Subject " + std::to_string(number);
  // Copies no terminator; the zeros from header{} end the text. The copy has no bound of its own,
  // so the subject must stay shorter than the field.
  std::copy(subject.begin(), subject.end(), header.subject.begin());
  const auto bytes = msgbase::encode_msg_header(header);
  return std::string(bytes.begin(), bytes.end()) + "Body " + std::to_string(number) + "\r\n";
}

// One record that names the directory. Stored as SYSTEM5.BBS, it lets a run given the area number
// 5 find its messages in area/.
std::string area_record(const std::string& directory) {
  const auto bytes = msgbase::encode_system_bbs({directory});
  return std::string(bytes.begin(), bytes.end());
}

// The counterpart for the runs with -O, which look for area 5 in SYSTEM05.DAT.
std::string opus11_area_record(const std::string& directory) {
  const auto bytes = msgbase::encode_system_dat({directory});
  return std::string(bytes.begin(), bytes.end());
}

// Runs each case twice, once per kind. An ASSERT that fails returns from this function, so the
// cases after it are not run; a failed EXPECT lets them go on.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (const Kind kind : {Kind::kPipe, Kind::kDirectory}) {
      const std::string label = std::string(c.what) + (kind == Kind::kPipe ? " (a named pipe)" : " (a directory)");
      // A new sandbox for each kind, so nothing a run wrote, and no pipe from the first round, is
      // there in the second.
      e2e::Sandbox box;
      for (const auto& [name, bytes] : c.files) box.write(name, bytes);
      for (const auto& special : c.specials) {
        // Some specials lie in a directory that no fixture file creates, such as in/ for
        // in/0000FFFF.MO0. A parent that exists already is no error.
        fs::create_directories(box.path(special).parent_path());
        if (kind == Kind::kPipe) {
          // The owner may read and write the pipe, so a program that turns it down does so for its
          // type and not for its permissions.
          ASSERT_EQ(::mkfifo(box.path(special).c_str(), 0600), 0) << label;
        } else {
          box.mkdir(special);
        }
      }
      e2e::RunOptions options;
      // These are the arguments of timeout, which is the program really started; the tested
      // program and its own arguments must come last. With KILL a run over the limit gives 137,
      // where another signal would give 124 and pass the kKilled check below.
      options.args = {"-s", "KILL", kLimit, c.program};
      options.args.insert(options.args.end(), c.args.begin(), c.args.end());
      // 10 April 2026 is day 31 + 28 + 31 + 10 = 100 of its year, which agrees with NODELIST.100
      // and the heading inside it.
      options.env = {{"DOS_CLOCK", "2026-04-10"}};
      const e2e::RunResult result = box.run(kLimiter, options);
      // Checked before the status and texts, so that a run that hung is reported as such and not
      // as a wrong status.
      ASSERT_NE(result.status, kKilled) << label << ": the run waited on its input";
      EXPECT_EQ(result.status, c.status) << label << "\n" << result.out;
      for (const auto& text : c.output)
        EXPECT_NE(result.out.find(text), std::string::npos) << label << "\n" << result.out;
      for (const auto& text : c.absent)
        EXPECT_EQ(result.out.find(text), std::string::npos) << label << "\n" << result.out;
      for (const auto& special : c.specials) {
        // Looks at the entry without opening it, which could block on the pipe, and without
        // following a link, so a link put in its place fails too.
        const auto type = fs::symlink_status(box.path(special)).type();
        EXPECT_EQ(type, kind == Kind::kPipe ? fs::file_type::fifo : fs::file_type::directory)
            << label << ": " << special << " was not left as it was";
      }
    }
  }
}

#ifdef GRIMVALE_BIN
const std::string kNodelist =
    ";A Test Nodelist for Friday, April 10, 2026 -- Day number 100 : 00000\r\n"
    "Zone,1,Zone_One,Harbor_City,Ada_Quill,1-555-555-0001,9600,CM\r\n"
    ",1,Anchor_BBS,Harbor_City,Eli_Brand,1-555-555-0142,2400,XA\r\n";
// Expected in the cases that end with status 0 and ruled out in those that end with 1, so a run
// cannot report failure after compiling anyway.
const std::string kCompiled = "Processing Completed Without Errors.";

TEST(SpecialInputs, Grimvale) {
  const std::pair<std::string, std::string> list{"NODELIST.100", kNodelist};
  // A nodelist that is named but cannot be opened ends the run with 1, whether it comes from /n,
  // /m or mylist. A configuration file that cannot be opened is passed over and the list still
  // compiled. The last case names no list, so the search must settle on 100 although 101 is there.
  run_cases({
      {"the /n nodelist",
       GRIMVALE_BIN,
       {"/nNODELIST.101"},
       {"NODELIST.101"},
       {list},
       {"Could not open Nodelist File 'NODELIST.101' - Exiting\n"},
       {kCompiled},
       1},
      {"GRIMVALE.CFG, which is then not read",
       GRIMVALE_BIN,
       {"/nNODELIST.100"},
       {"GRIMVALE.CFG"},
       {list},
       {kCompiled},
       {"Processing Configuration File"},
       0},
      {"the /c configuration",
       GRIMVALE_BIN,
       {"/cOTHER.CFG", "/nNODELIST.100"},
       {"OTHER.CFG"},
       {list},
       {kCompiled},
       {"Processing Configuration File"},
       0},
      {"an included configuration file",
       GRIMVALE_BIN,
       {"/nNODELIST.100"},
       {"PART.CFG"},
       {list, {"GRIMVALE.CFG", "include PART.CFG\r\n"}},
       {"Processing Configuration File 'GRIMVALE.CFG'\n", "Continuing Processing on File 'GRIMVALE.CFG'\n", kCompiled},
       {"Processing Configuration File 'PART.CFG'"},
       0},
      {"the /m added list (added once GRIMVALE.CFG is read)",
       GRIMVALE_BIN,
       {"/mADDED.LST", "/nNODELIST.100"},
       {"ADDED.LST"},
       {list, {"GRIMVALE.CFG", "\r\n"}},
       {"Could not open Nodelist File 'ADDED.LST' - Exiting\n"},
       {kCompiled},
       1},
      {"a mylist of the configuration",
       GRIMVALE_BIN,
       {"/nNODELIST.100"},
       {"MINE.LST"},
       {list, {"GRIMVALE.CFG", "mylist MINE.LST\r\n"}},
       {"Could not open Nodelist File 'MINE.LST' - Exiting\n"},
       {kCompiled},
       1},
      {"a newer nodelist and a difference file, which the searches pass over",
       GRIMVALE_BIN,
       {},
       {"NODELIST.101", "NODEDIFF.107"},
       {list},
       {"Processing Nodelist File 'NODELIST.100'\n", kCompiled},
       {},
       0},
  });
}
#endif

#ifdef CORVANE_BIN
TEST(SpecialInputs, Corvane) {
  // The second line ties the directory MSGS to the area name ECHO. When this file cannot be read,
  // ECHO is therefore an unknown area.
  const std::pair<std::string, std::string> areas{"AREAS.BBS", "Origin line\r\nMSGS ECHO\r\n"};
  const std::vector<std::pair<std::string, std::string>> area = {areas, {"MSGS/1.MSG", message(1)}};
  // Only the -f list itself ends the run with 2. The other inputs are reported and the status
  // stays 0, so there the texts alone show that the input was refused.
  run_cases({
      {"the -f area list",
       CORVANE_BIN,
       {"-f", "LIST.TXT", "-q"},
       {"LIST.TXT"},
       area,
       {"Cannot open 'LIST.TXT'- exiting\n"},
       {},
       2},
      {"AREAS.BBS",
       CORVANE_BIN,
       {"-q", "ECHO"},
       {"AREAS.BBS"},
       {{"MSGS/1.MSG", message(1)}},
       {"Could not process AREAS file\n", "Unknown Area Name 'ECHO'\n"},
       {},
       0},
      {"the +areas file of -f",
       CORVANE_BIN,
       {"-f", "LIST.TXT", "-q", "+OTHER.BBS"},
       {"OTHER.BBS"},
       {areas, {"LIST.TXT", "ECHO\r\n"}},
       {"Could not process AREAS file\n", "Unknown Area Name 'ECHO'\n"},
       {},
       0},
      {"an area record SYSTEM5.BBS",
       CORVANE_BIN,
       {"-q", "5"},
       {"SYSTEM5.BBS"},
       area,
       {"Unknown Area Name '5'\n"},
       {},
       0},
      {"a message 5.MSG beside the listed 0005.MSG",
       CORVANE_BIN,
       {"-q", "MSGS"},
       {"MSGS/5.MSG"},
       {{"MSGS/1.MSG", message(1)}, {"MSGS/0005.MSG", message(5)}},
       {"Error opening '5.MSG'\n"},
       {},
       0},
  });
}
#endif

#ifdef SEQUARA_BIN
TEST(SpecialInputs, Sequara) {
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"area/1.MSG", message(1)}, {"area/2.MSG", message(2)}, {"area/3.MSG", message(3)}};
  // Puts the three messages in front of a case's own files. It takes the list by value, so the
  // shared messages stay the same for the next case.
  auto with = [&](std::vector<std::pair<std::string, std::string>> more) {
    more.insert(more.begin(), messages.begin(), messages.end());
    return more;
  };
  // A file sequara must change that it cannot open stops the run before its
  // first change.
  const std::string unchanged = "Nothing in the area has been changed\n";
  // The cases with -O use the .DAT names and those without it the .BBS names. For the user lists
  // the expected text stops at the opening bracket, which leaves the system's reason after it
  // unchecked.
  run_cases({
      {"LASTREAD.BBS under -M",
       SEQUARA_BIN,
       {"-Q", "-M", "area"},
       {"area/LASTREAD.BBS"},
       messages,
       {"Unable to open the LASTREAD.BBS file!\n", unchanged},
       {},
       1},
      {"a LASTREA? file, which the search passes over",
       SEQUARA_BIN,
       {"area"},
       {"area/LASTREA1"},
       messages,
       {"Done!\n"},
       {"LASTREA1"},
       0},
      {"the area record SYSTEM5.BBS",
       SEQUARA_BIN,
       {"-Q", "5"},
       {"SYSTEM5.BBS"},
       messages,
       {"Cannot make sense of '5'\n"},
       {},
       1},
      {"the area record SYSTEM05.DAT",
       SEQUARA_BIN,
       {"-Q", "-O", "5"},
       {"SYSTEM05.DAT"},
       messages,
       {"Error -1 openning 'SYSTEM05.DAT', aborting.\n", "Cannot make sense of '5'\n"},
       {},
       1},
      {"the user list USER.BBS",
       SEQUARA_BIN,
       {"-Q", "5"},
       {"USER.BBS"},
       with({{"SYSTEM5.BBS", area_record("area/")}}),
       {"Cannot open the Opus 1.0x user list 'USER.BBS' for writing (", unchanged},
       {},
       1},
      {"the user list USER.DAT",
       SEQUARA_BIN,
       {"-Q", "-O", "5"},
       {"USER.DAT"},
       with({{"SYSTEM05.DAT", opus11_area_record("area/")}}),
       {"Cannot open the Opus 1.1+ user list 'USER.DAT' for writing (", unchanged},
       {},
       1},
      {"a message 5.MSG beside the listed 0005.MSG",
       SEQUARA_BIN,
       {"-Q", "area"},
       {"area/5.MSG"},
       with({{"area/0005.MSG", message(5)}}),
       {"Left alone 1 entry named like a message but not a regular file, such as '5.MSG'\n"},
       {},
       0},
  });
}
#endif

#ifdef TESSARON_BIN
TEST(SpecialInputs, Tessaron) {
  const std::pair<std::string, std::string> config{
      "TESSARON.CFG", "BEGIN TESSARON\r\nARC 9 \"\" \"\" nomarch -U %3 %4\r\nEND TESSARON\r\n"};
  // For -C a good TESSARON.CFG is present as well, so the error shows that the run does not fall
  // back on it. BAD_ARC is ruled out where the archive or bundle is the special entry: it must not
  // be set aside as a bad archive.
  run_cases({
      {"TESSARON.CFG",
       TESSARON_BIN,
       {"BUNDLE.ARC"},
       {"TESSARON.CFG"},
       {{"BUNDLE.ARC", "\x1a"}},
       {"Cannot open configuration file TESSARON.CFG.\n"},
       {},
       1},
      {"the -C configuration",
       TESSARON_BIN,
       {"BUNDLE.ARC", "-COTHER.CFG"},
       {"OTHER.CFG"},
       {config},
       {"Cannot open configuration file OTHER.CFG.\n"},
       {},
       1},
      {"the archive named",
       TESSARON_BIN,
       {"BUNDLE.ARC"},
       {"BUNDLE.ARC"},
       {config},
       {"Archive name is BUNDLE.ARC.\n", "Errorlevel on exit: 1.\n"},
       {"Extracting", "BAD_ARC"},
       1},
      {"mail bundles, which the search passes over",
       TESSARON_BIN,
       {"-F", "in/"},
       {"in/0000FFFF.MO0", "in/0000FFFF.TU1"},
       {config},
       {"Errorlevel on exit: 0.\n"},
       {"BAD_ARC"},
       0},
  });
}
#endif

}  // namespace
