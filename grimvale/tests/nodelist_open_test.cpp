// A nodelist name that names a directory cannot be opened as a nodelist: the
// run must end as for a missing file, not compile nothing and report success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sandbox.h"

namespace {

e2e::RunResult run_grimvale(const e2e::Sandbox& box, std::vector<std::string> args) {
  e2e::RunOptions options;
  options.args = std::move(args);
  options.env["DOS_CLOCK"] = "2026-04-20";
  return box.run(GRIMVALE_BIN, options);
}

TEST(NodelistOpen, DirectoryNamedAsMainNodelistEndsTheRun) {
  e2e::Sandbox box;
  box.mkdir("LISTS");
  const e2e::RunResult result = run_grimvale(box, {"/nlists"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("\rCould not open Nodelist File 'LISTS' - Exiting\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Processing Completed Without Errors."), std::string::npos);
}

TEST(NodelistOpen, DirectoryNamedAsAddedListEndsTheRun) {
  e2e::Sandbox box;
  box.write_dos_text("NODELIST.100", ";A header\n,1,One,Loc,S,1-555-555-0001,2400,\n");
  box.write_dos_text("GRIMVALE.CFG", "mylist EXTRA\n");
  box.mkdir("EXTRA");
  const e2e::RunResult result = run_grimvale(box, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("\rCould not open Nodelist File 'EXTRA' - Exiting\n"), std::string::npos) << result.out;
  // The main list was compiled before the added list was reached.
  EXPECT_EQ(box.read("NODELIST.BBS"), e2e::crlf("1 0 2400 One 1-555-555-0001 Loc\n"));
}

}  // namespace
