// Baud rates through a whole run: the nodelist's baud field or a baud list
// entry, under the default limit and under wider ones, as each output keeps
// it: the text lists print the rate, the 16-bit fields hold at most 32767,
// the NODELIST.DAT byte the rate / 300 up to 255; nothing ever negative.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "grimvale/quickbbs_records.h"
#include "grimvale/record_fields.h"
#include "grimvale/seadog_records.h"

namespace {

using grimvale::fields::get_i16;

// What one output set shows of one rate.
struct Shown {
  long text;     // NODELIST.BBS, NODELIST.FON, NODELIST.PRN, NODELIST.TXT
  int field16;   // NODELIST.SYS, NODELIST.DOG, QNL_DAT.BBS
  int dat_byte;  // NODELIST.DAT
};

// One rate, and what it gives under each limit: the default 9600,
// maxbaud 33600 and maxbaud 999999.
struct BaudCase {
  const char* value;
  std::array<Shown, 3> shown;
};

constexpr Shown k9600{9600, 9600, 32};
constexpr Shown kNone{0, 0, 0};

const BaudCase kCases[] = {
    {"0", {kNone, kNone, kNone}},
    {"300", {Shown{300, 300, 1}, Shown{300, 300, 1}, Shown{300, 300, 1}}},
    {"9600", {k9600, k9600, k9600}},
    {"32767", {k9600, Shown{32767, 32767, 109}, Shown{32767, 32767, 109}}},
    {"33600", {k9600, Shown{33600, 32767, 112}, Shown{33600, 32767, 112}}},
    {"65535", {k9600, Shown{33600, 32767, 112}, Shown{65535, 32767, 218}}},
    {"99999", {k9600, Shown{33600, 32767, 112}, Shown{99999, 32767, 255}}},
    {"-300", {kNone, kNone, kNone}},
    {"fast", {kNone, kNone, kNone}},
};
const char* const kLimits[] = {"", "maxbaud 33600\n", "maxbaud 999999\n"};

constexpr const char* kOutputs = "version6\nversion5\ntbbslist\nquickbbslist\nfidoprn\nfidotxt\n";

// Node n + 1 of net 132 carries case n; in the list itself, or (with
// `from_baud_list`) through a baud list entry while the list says 2400.
std::string nodelist(bool from_baud_list) {
  std::string out =
      ";A Baud list -- Day number 100 : "
      "0\nZone,1,Z,Loc,S,1-555-555-0001,2400,\nHost,132,H,Loc,S,1-555-555-1000,2400,\n";
  for (std::size_t n = 0; n < std::size(kCases); ++n) {
    const std::string node = std::to_string(n + 1);
    out += "," + node + ",B" + node + ",Loc,S,1-555-555-20" + node + "," + (from_baud_list ? "2400" : kCases[n].value) +
           ",\n";
  }
  return out;
}

std::string baud_entries() {
  std::string out;
  for (std::size_t n = 0; n < std::size(kCases); ++n)
    out += "baud 132/" + std::to_string(n + 1) + " " + kCases[n].value + "\n";
  return out;
}

// The first line of a text output whose blank-separated words hold `word` at
// `index` (any index when negative), as its words.
std::vector<std::string> words_of_line(const std::string& text, const std::string& word, int index = -1) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    for (std::size_t at = 0; at < words.size(); ++at) {
      if (words[at] == word && (index < 0 || at == static_cast<std::size_t>(index))) return words;
    }
  }
  return {};
}

template <std::size_t Size, typename Decode>
auto find_record(const std::vector<std::uint8_t>& file, std::size_t first, int node, Decode decode) {
  for (std::size_t at = first; at + Size <= file.size(); at += Size) {
    const auto record = decode(std::span<const std::uint8_t, Size>(file.data() + at, Size));
    if (record.node == node) return record;
  }
  ADD_FAILURE() << "no record for node " << node;
  return decode(std::span<const std::uint8_t, Size>(file.data() + first, Size));
}

TEST(BaudRates, EveryOutputKeepsTheRateInItsOwnRange) {
  for (const bool from_baud_list : {false, true}) {
    for (std::size_t limit = 0; limit < std::size(kLimits); ++limit) {
      SCOPED_TRACE(std::string(from_baud_list ? "baud list entry, " : "nodelist field, ") + "limit '" + kLimits[limit] +
                   "'");
      e2e::Sandbox box;
      box.write_dos_text("NODELIST.100", nodelist(from_baud_list));
      box.write_dos_text("GRIMVALE.CFG", std::string("node 1:132/500\n") + kOutputs + kLimits[limit] +
                                             (from_baud_list ? baud_entries() : ""));
      e2e::RunOptions options;
      options.args = {"/nNODELIST.100"};
      const e2e::RunResult result = box.run(GRIMVALE_BIN, options);
      ASSERT_EQ(result.status, 0) << result.out;
      const std::string bbs = box.read("NODELIST.BBS"), fon = box.read("NODELIST.FON");
      const std::string prn = box.read("NODELIST.PRN"), txt = box.read("NODELIST.TXT");
      const auto dat = box.read_bytes("NODELIST.DAT"), sys = box.read_bytes("NODELIST.SYS");
      const auto dog = box.read_bytes("NODELIST.DOG"), qnl = box.read_bytes("QNL_DAT.BBS");

      for (std::size_t n = 0; n < std::size(kCases); ++n) {
        const BaudCase& c = kCases[n];
        SCOPED_TRACE(c.value);
        const int node = static_cast<int>(n + 1);
        const std::string name = "B" + std::to_string(node);
        // A baud entry that is no number is no entry: the list's 2400 stays.
        const bool unread_entry = from_baud_list && std::string(c.value) == "fast";
        const Shown want = unread_entry ? Shown{2400, 2400, 8} : c.shown[limit];
        const std::string text = std::to_string(want.text);

        const auto bbs_words = words_of_line(bbs, name);  // number cost baud name phone location
        ASSERT_EQ(bbs_words.size(), 6u) << bbs;
        EXPECT_EQ(bbs_words[2], text);
        // net node country area exchange baud route flags
        const auto fon_line = words_of_line(fon, std::to_string(node), 1);
        ASSERT_EQ(fon_line.size(), 8u) << fon;
        EXPECT_EQ(fon_line[5], text);
        for (const std::string* listing : {&prn, &txt}) {
          const auto words = words_of_line(*listing, name);
          ASSERT_FALSE(words.empty()) << *listing;
          EXPECT_EQ(words.back(), text);
        }
        // Header record, Zone and Host records, then the nodes in list order.
        const std::size_t record = 3 + n;
        EXPECT_EQ(dat.at(record * 128 + 122), want.dat_byte);
        EXPECT_EQ(get_i16(std::span<const std::uint8_t>(sys).subspan(record * 108), 6), want.field16);
        EXPECT_EQ(
            find_record<grimvale::seadog::kNodeRecordSize>(dog, 0, node, grimvale::seadog::decode_node_record).baud,
            want.field16);
        EXPECT_EQ(
            find_record<grimvale::quickbbs::kDataRecordSize>(qnl, 0, node, grimvale::quickbbs::decode_data_record).baud,
            want.field16);
      }
    }
  }
}

// The 2024 nodelist lists 33600 baud modems, which wrapped to -31936: no
// output of it holds a negative rate now, whatever the limit.
TEST(BaudRates, Nodelist2024HasNoNegativeRate) {
  const auto path = e2e::shared_data("NODELIST.299");
  if (!path) GTEST_SKIP() << "skipped: ../shared/data/NODELIST.299 not present";
  std::ifstream in(*path, std::ios::binary);
  std::stringstream list;
  list << in.rdbuf();
  for (const char* limit : kLimits) {
    SCOPED_TRACE(limit);
    e2e::Sandbox box;
    box.write("NODELIST.299", list.str());
    box.write_dos_text("GRIMVALE.CFG", std::string("node 2:240/500\n") + kOutputs + limit);
    e2e::RunOptions options;
    options.args = {"/nNODELIST.299"};
    ASSERT_EQ(box.run(GRIMVALE_BIN, options).status, 0);
    std::istringstream bbs(box.read("NODELIST.BBS"));
    int lines = 0;
    for (std::string line; std::getline(bbs, line); ++lines) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      const std::size_t baud_at =
          !w.empty() && std::isalpha(static_cast<unsigned char>(w[0][0])) ? 3 : 2;  // after a label
      ASSERT_GT(w.size(), baud_at) << line;
      EXPECT_GE(std::stol(w[baud_at]), 0) << line;
    }
    EXPECT_GT(lines, 900);  // the kept lines of the list, all looked at
    const struct {
      const char* name;
      std::size_t header, size, offset;
    } records[] = {{"NODELIST.SYS", 108, 108, 6}, {"NODELIST.DOG", 0, 104, 102}, {"QNL_DAT.BBS", 0, 125, 121}};
    for (const auto& r : records) {
      const auto bytes = box.read_bytes(r.name);
      for (std::size_t at = r.header; at + r.size <= bytes.size(); at += r.size) {
        EXPECT_GE(get_i16(std::span<const std::uint8_t>(bytes).subspan(at), r.offset), 0) << r.name << " at " << at;
      }
    }
  }
}

}  // namespace
