// SPDX-License-Identifier: MIT
// The shipped weekly and nightly jobs run exactly as the cron file and the
// systemd units write them, on the shipped samples: the sample nodelist with a
// week's NODEDIFF archive, and the sample message base. Only the settings a
// sysop edits change: the programs' directory and the directories of the BBS
// and the nodelist. The units' ExecStart= lines run outside systemd (no
// systemd runs in CI), with systemd's rules for quoting, "$$", ${VAR}, the "-"
// prefix and a stop at the first failing line.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diff_maker.h"
#include "e2e/sandbox.h"
#include "msgbase/lastread_files.h"
#include "msgbase/msg_header.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A job file as the sysop has it: the template of the examples with the
// programs' directory, and the settings changed to the sandbox's directories.
std::string job_file(const std::string& name, const e2e::Sandbox& box) {
  std::string text = read_file(fs::path(VELMORA_SOURCE_DIR) / "packaging/examples" / (name + ".in"));
  replace_all(text, "@BINDIR@", box.path("bin").string());
  replace_all(text, "/srv/bbs", box.path("bbs").string());
  replace_all(text, "/srv/fido/nodelist", box.path("nodelist").string());
  return text;
}

struct Outcome {
  int status = 0;
  std::string output;
};

// --- cron ------------------------------------------------------------------

// Runs the cron file's job line whose command mentions `marker`, with the
// variables the file sets, through the file's SHELL, in the sandbox.
Outcome run_cron_job(const std::string& cron, const std::string& marker, const e2e::Sandbox& box) {
  std::map<std::string, std::string> env;
  std::string command;
  std::istringstream lines(cron);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    const auto blank = line.find_first_of(" \t");
    if (equals != std::string::npos && (blank == std::string::npos || equals < blank)) {
      env[line.substr(0, equals)] = line.substr(equals + 1);
      continue;
    }
    // Five time fields, the user, then the command.
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 6; ++i) fields >> field;
    std::getline(fields >> std::ws, field);
    if (field.find(marker) != std::string::npos) command = field;
  }
  EXPECT_FALSE(command.empty()) << "no cron job with " << marker;
  e2e::RunOptions options;
  options.args = {"-c", command};
  options.env = env;
  options.env["HOME"] = box.root().string();
  const e2e::RunResult result = box.run(env.count("SHELL") ? env["SHELL"] : "/bin/sh", options);
  return {result.status, result.out + result.err};
}

// --- systemd ---------------------------------------------------------------

// The words of a command line or an assignment list as systemd splits them:
// blanks separate words, single and double quotes hold blanks, a backslash
// takes the next character as it is; "$$" is "$", and ${NAME} is the value of
// the unit's variable NAME.
std::vector<std::string> systemd_words(const std::string& text, const std::map<std::string, std::string>& env) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == 0 && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (c == quote) {
      quote = 0;
    } else if (c == '\\' && i + 1 < text.size() && quote != '\'') {
      word += text[++i];
    } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '$') {
      word += '$';
      ++i;
    } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      const auto end = text.find('}', i);
      const auto value = env.find(text.substr(i + 2, end - i - 2));
      if (value != env.end()) word += value->second;
      i = end;
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Runs the [Service] of a unit as systemd would start it: its Environment=,
// in its WorkingDirectory=, each ExecStart= in turn until one fails (one with
// a leading "-" may fail). The status is that of the failing line, else 0.
Outcome run_unit(const std::string& unit, const e2e::Sandbox& box) {
  std::string joined = unit;
  replace_all(joined, "\\\n", " ");
  std::map<std::string, std::string> env;
  std::string directory = box.root().string();
  std::vector<std::string> commands;
  std::istringstream lines(joined);
  std::string line;
  bool in_service = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      in_service = line == "[Service]";
      continue;
    }
    if (!in_service) continue;
    const auto equals = line.find('=');
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "Environment") {
      for (const std::string& assignment : systemd_words(value, {})) {
        const auto at = assignment.find('=');
        env[assignment.substr(0, at)] = assignment.substr(at + 1);
      }
    } else if (key == "WorkingDirectory") {
      directory = value;
    } else if (key == "ExecStart") {
      commands.push_back(value);
    }
  }
  EXPECT_FALSE(commands.empty()) << "a unit without ExecStart=";
  Outcome outcome;
  for (std::string command : commands) {
    const bool may_fail = command.rfind('-', 0) == 0;
    if (may_fail) command.erase(0, 1);
    const std::vector<std::string> words = systemd_words(command, env);
    e2e::RunOptions options;
    options.args.assign(words.begin() + 1, words.end());
    options.env = env;
    options.cwd = directory;
    const e2e::RunResult result = box.run(words.front(), options);
    outcome.output += result.out + result.err;
    if (result.status != 0 && !may_fail) {
      outcome.status = result.status;
      break;
    }
  }
  return outcome;
}

// --- the samples -----------------------------------------------------------

// The sandbox of a sysop's machine: the installed programs in bin/, the sample
// message base in bbs/, the sample nodelist with TESSARON.CFG in nodelist/.
struct Machine {
  e2e::Sandbox box;
  Machine() {
    box.mkdir("bin");
    for (const auto& [name, binary] : std::map<std::string, std::string>{{"grimvale", GRIMVALE_BIN},
                                                                         {"tessaron", TESSARON_BIN},
                                                                         {"corvane", CORVANE_BIN},
                                                                         {"sequara", SEQUARA_BIN}})
      fs::create_symlink(binary, box.path("bin") / name);
    fs::copy(VELMORA_SAMPLE_BASE, box.path("bbs"), fs::copy_options::recursive);
    box.mkdir("nodelist");
    for (const char* file : {"NODELIST.100", "GRIMVALE.CFG", "MYLIST.TXT"})
      fs::copy(fs::path(VELMORA_SOURCE_DIR) / "grimvale/sample" / file, box.path("nodelist") / file);
    fs::copy(fs::path(VELMORA_SOURCE_DIR) / "tessaron/sample/TESSARON.CFG", box.path("nodelist/TESSARON.CFG"));
    // As the package installs it: a checkout made under umask 002 has it
    // group-writable, which tessaron rightly refuses.
    fs::permissions(box.path("nodelist/TESSARON.CFG"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
};

struct Links {
  int reply_to;
  int next_reply;
  bool operator==(const Links&) const = default;
};

msgbase::MsgHeader header_of(const e2e::Sandbox& box, const std::string& file) {
  const std::string bytes = box.read(file);
  EXPECT_GE(bytes.size(), msgbase::kMsgHeaderSize) << file;
  msgbase::MsgHeaderBytes raw{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
  return msgbase::decode_msg_header(raw);
}

Links links_of(const e2e::Sandbox& box, const std::string& file) {
  const msgbase::MsgHeader header = header_of(box, file);
  return {header.reply_to, header.next_reply};
}

std::string subject_of(const e2e::Sandbox& box, const std::string& file) {
  return msgbase::text_of(header_of(box, file).subject);
}

int word_at(const std::string& bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes.at(offset)) |
                                   static_cast<std::uint8_t>(bytes.at(offset + 1)) << 8);
}

// The message files of an area, by name.
std::vector<std::string> messages_of(const e2e::Sandbox& box, const std::string& area) {
  std::vector<std::string> names;
  for (const std::string& name : box.list(area))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".MSG") names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// FIDOSYSOP held 2, 4, 5, 9 (4 and 9 answer 2) and VELMORA 3, 6, 7 (7
// answers 3): renumbered from 2 without gaps, the chains linked in the new
// numbers, the high-water marks and last-read pointers moved with them.
void expect_nightly_outcome(const e2e::Sandbox& box) {
  const std::string sysop = "bbs/MSGS/FIDOSYSOP/";
  EXPECT_EQ(messages_of(box, sysop), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG"}));
  EXPECT_EQ(subject_of(box, sysop + "5.MSG"), "RE: NODELIST DAY 100");
  EXPECT_EQ(links_of(box, sysop + "2.MSG"), (Links{0, 3}));
  EXPECT_EQ(links_of(box, sysop + "3.MSG"), (Links{2, 5}));
  EXPECT_EQ(links_of(box, sysop + "4.MSG"), (Links{0, 0}));
  EXPECT_EQ(links_of(box, sysop + "5.MSG"), (Links{3, 0}));
  EXPECT_EQ(links_of(box, sysop + "1.MSG").reply_to, 5) << "high-water mark";
  EXPECT_EQ(word_at(box.read(sysop + "LASTREAD"), 0), 4) << "the sysop had read up to old 5";

  const std::string velmora = "bbs/MSGS/VELMORA/";
  EXPECT_EQ(messages_of(box, velmora), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG", "4.MSG"}));
  EXPECT_EQ(links_of(box, velmora + "2.MSG"), (Links{0, 4}));
  EXPECT_EQ(links_of(box, velmora + "3.MSG"), (Links{0, 0}));
  EXPECT_EQ(links_of(box, velmora + "4.MSG"), (Links{2, 0}));
  EXPECT_EQ(links_of(box, velmora + "1.MSG").reply_to, 4);
  EXPECT_EQ(word_at(box.read(velmora + "LASTREAD"), 0), 3);

  // USER.BBS: area 1 (renumbered by its number) follows; area 2 is named by
  // its directory, which names no user pointers.
  const std::string users = box.read("bbs/USER.BBS");
  ASSERT_EQ(users.size(), 2 * msgbase::kUserBbsRecordSize);
  EXPECT_EQ(word_at(users, msgbase::kUserBbsPairsOffset + 2), 5) << "the sysop's pointer 9 in area 1";
  EXPECT_EQ(word_at(users, msgbase::kUserBbsPairsOffset + 6), 6) << "the sysop's pointer in area 2";
  EXPECT_EQ(word_at(users, msgbase::kUserBbsRecordSize + msgbase::kUserBbsPairsOffset + 2), 3) << "Ann's 4";
}

TEST(NightlyJob, CronLineOnTheSampleBase) {
  Machine machine;
  const Outcome outcome = run_cron_job(job_file("velmora-utils.cron", machine.box), "corvane", machine.box);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  expect_nightly_outcome(machine.box);
}

TEST(NightlyJob, UnitOnTheSampleBase) {
  Machine machine;
  const Outcome outcome = run_unit(job_file("velmora-msgareas.service", machine.box), machine.box);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  expect_nightly_outcome(machine.box);
}

// An area that fails (area 1's area file is gone) and an unknown area in the
// middle of ECHO.LST: every other area is still worked on, and the job ends
// as failed.
TEST(NightlyJob, EveryAreaRunsAndTheFailureShows) {
  for (const bool as_unit : {false, true}) {
    SCOPED_TRACE(as_unit ? "unit" : "cron");
    Machine machine;
    fs::remove(machine.box.path("bbs/SYSTEM1.BBS"));
    machine.box.write("bbs/ECHO.LST", "FIDOSYSOP\r\nNO_SUCH_AREA\r\nVELMORA\r\n");
    const Outcome outcome = as_unit ? run_unit(job_file("velmora-msgareas.service", machine.box), machine.box)
                                    : run_cron_job(job_file("velmora-utils.cron", machine.box), "corvane", machine.box);
    EXPECT_NE(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Unknown Area Name 'NO_SUCH_AREA'"), std::string::npos) << outcome.output;
    // Area 1 kept its numbers but is linked; VELMORA is renumbered and linked.
    EXPECT_EQ(links_of(machine.box, "bbs/MSGS/FIDOSYSOP/2.MSG"), (Links{0, 4}));
    EXPECT_EQ(links_of(machine.box, "bbs/MSGS/FIDOSYSOP/9.MSG"), (Links{4, 0}));
    EXPECT_EQ(links_of(machine.box, "bbs/MSGS/VELMORA/2.MSG"), (Links{0, 4}));
  }
}

// The week's difference file, made from the sample nodelist and a new list
// of day 107 with one more node, packed as NODEDIFF.A07 the way it arrives.
void deliver_nodediff(const e2e::Sandbox& box) {
  const std::string old_list = box.read("nodelist/NODELIST.100");
  std::string body = old_list.substr(old_list.find('\n') + 1);
  if (!body.empty() && body.back() == '\x1a') body.pop_back();
  body += ",199,New_Harbour_BBS,Velmora_Bay,Eve_Dock,1-555-555-0199,2400,XA\r\n";
  const std::string probe =
      ";A Velmora Sample Nodelist for Friday, April 17, 2026 -- Day number 107 : 00000\r\n" + body;
  const std::string new_list = ";A Velmora Sample Nodelist for Friday, April 17, 2026 -- Day number 107 : " +
                               std::to_string(grimvale::testing::list_crc(probe)) + "\r\n" + body + "\x1a";
  box.write("diff/NODEDIFF.107", grimvale::testing::make_nodediff(old_list, new_list));
  // A member the job must not take: the archive comes from the network.
  box.write("diff/GRIMVALE.CFG", "nodelist /tmp/elsewhere\n");
  e2e::RunOptions zip;
  zip.args = {"-q", "-j", box.path("nodelist/NODEDIFF.A07").string(), box.path("diff/NODEDIFF.107").string(),
              box.path("diff/GRIMVALE.CFG").string()};
  ASSERT_EQ(box.run("/usr/bin/zip", zip).status, 0) << "zip is needed (scripts/setup.sh installs it)";
}

void expect_weekly_outcome(const e2e::Sandbox& box, const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_FALSE(box.exists("nodelist/NODEDIFF.A07")) << "the archive is deleted once unpacked";
  EXPECT_TRUE(box.exists("nodelist/NODELIST.107")) << outcome.output;
  EXPECT_NE(outcome.output.find("Processing Completed Without Errors"), std::string::npos) << outcome.output;
  for (const char* output : {"NODELIST.BBS", "NODELIST.FON", "NODELIST.DAT", "NODELIST.IDX", "FIDOUSER.LST"})
    EXPECT_TRUE(box.exists(std::string("nodelist/") + output)) << output;
  EXPECT_NE(box.read("nodelist/NODELIST.BBS").find("New_Harbour_BBS"), std::string::npos) << "the new node";
  EXPECT_EQ(box.read("nodelist/GRIMVALE.CFG"), read_file(fs::path(VELMORA_SOURCE_DIR) / "grimvale/sample/GRIMVALE.CFG"))
      << "a member other than NODEDIFF.* is never taken from the archive";
}

TEST(WeeklyJob, CronLineAndUnitOnTheSampleNodelist) {
  for (const bool as_unit : {false, true}) {
    SCOPED_TRACE(as_unit ? "unit" : "cron");
    Machine machine;
    deliver_nodediff(machine.box);
    const Outcome outcome = as_unit
                                ? run_unit(job_file("velmora-nodelist.service", machine.box), machine.box)
                                : run_cron_job(job_file("velmora-utils.cron", machine.box), "grimvale", machine.box);
    expect_weekly_outcome(machine.box, outcome);
  }
}

// A week without a new archive: tessaron finds none, grimvale compiles last
// week's list again and the job succeeds.
TEST(WeeklyJob, NoArchiveThisWeek) {
  for (const bool as_unit : {false, true}) {
    SCOPED_TRACE(as_unit ? "unit" : "cron");
    Machine machine;
    const Outcome outcome = as_unit
                                ? run_unit(job_file("velmora-nodelist.service", machine.box), machine.box)
                                : run_cron_job(job_file("velmora-utils.cron", machine.box), "grimvale", machine.box);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(machine.box.exists("nodelist/NODELIST.BBS"));
  }
}

}  // namespace
