// Saved parameters of a viewer slot on the headless backend: the first-run
// path, records refused for their size or version, a record applied with and
// without a pipe name argument, saving, erasing, and profiles that cannot be
// used. Each test has its own runtime directory (slot table) and profile.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "options_fixture.h"
#include "scryvel/initparms.h"
#include "scryvel/saved_parms.h"
#include "scryvel/slots.h"

namespace {

constexpr const char* kFirstRun =
    "This is the first time you have run the program for profile number 1.  Since each Snoop session serves only "
    "one mail and/or bbs session, a unique 'PIPE' name must be selected for both this program, AND the program it "
    "is snooping on.";
constexpr const char* kBadSavedPipe =
    "The pipe name saved for profile number 1 can not be used.  Since each Snoop session serves only one mail "
    "and/or bbs session, a unique 'PIPE' name must be selected for both this program, AND the program it is "
    "snooping on.";

class Parms : public Options {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            saved_env_.push_back({name, v != nullptr ? std::optional<std::string>(v) : std::nullopt});
        }
        ::setenv("XDG_RUNTIME_DIR", box_.path("run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", box_.path("config").c_str(), 1);
        box_.mkdir("run");
        ::chmod(box_.path("run").c_str(), 0700);
        Options::SetUp();
        open_window();
    }
    void TearDown() override {
        LeaveSlots(&snoop);
        Options::TearDown();
        for (const auto& [name, value] : saved_env_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    // A record as SaveParms writes it.
    static INITPARMS record(const char* pipe, const char* face, SHORT tenths, USHORT sel) {
        INITPARMS p{};
        std::strcpy(p.szPipe, pipe);
        std::strcpy(p.szFacename, face);
        p.sPointSize = tenths;
        p.fsSel = sel;
        p.swp = SWP{SWP_SIZE | SWP_MOVE, 300, 500, 60, 50, 0, 0};
        p.usHistory = 250;
        p.usVersion = kInitParmsVersion;
        return p;
    }
    // Stores the record's first `size` bytes, or the record and zero bytes
    // after it when `size` is larger.
    void store(const INITPARMS& p, std::size_t size = kInitParmsSize, const char* key = "InitParms#1") {
        unsigned char bytes[kInitParmsSize];
        EncodeInitParms(p, bytes);
        std::vector<unsigned char> data(bytes, bytes + kInitParmsSize);
        data.resize(size);
        ASSERT_TRUE(WinWriteProfileData(win->app->hab, "Scryvel", key, data.data(), static_cast<USHORT>(size)));
    }
    std::optional<INITPARMS> stored(const char* key = "InitParms#1") {
        unsigned char bytes[kInitParmsSize] = {};
        USHORT size = sizeof bytes;
        if (!WinQueryProfileData(win->app->hab, "Scryvel", key, bytes, &size) || size != kInitParmsSize)
            return std::nullopt;
        return DecodeInitParms(bytes);
    }
    std::vector<std::string> box_texts() const {
        std::vector<std::string> out;
        for (const auto& b : pm::headless::boxes()) out.push_back(b.text);
        return out;
    }
    std::string title() const {
        char buf[64] = "";
        WinQueryWindowText(win->hwndFrame, sizeof buf, buf);
        return buf;
    }
    BOOL load() {
        BOOL ok = FALSE;
        with_watchdog([&] { ok = LoadParms(win); });
        return ok;
    }
    // The warning for a refused record names the real profile file.
    std::string invalid_warning() const {
        return "WARNING:  The Scryvel information saved in " + box_.path("config").string() +
               "/velmora/os2.ini is invalid or outdated.  The program will ignore it.";
    }
    void make_slots_unreachable() {
        box_.mkdir("run/os2");
        ::chmod(box_.path("run/os2").c_str(), 0777);
    }

    e2e::Sandbox box_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(Parms, TheFirstRunAsksForThePipeNameAndSavesItQuietly) {
    key(VK_END);
    type("\\node1");
    key(VK_NEWLINE);
    EXPECT_TRUE(load());
    EXPECT_EQ(snoop.usSlot, 1);
    EXPECT_EQ(title(), "Dezaz Iruve #1");
    EXPECT_EQ(box_texts(), std::vector<std::string>{kFirstRun});
    EXPECT_EQ(pm::headless::boxes()[0].caption, "Dezaz Iruve #1");
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\velsnoop\\node1");
    const auto saved = stored();
    ASSERT_TRUE(saved);
    EXPECT_STREQ(saved->szPipe, "\\pipe\\velsnoop\\node1");
    EXPECT_EQ(saved->usHistory, 100);
    EXPECT_EQ(saved->usVersion, 0x0100);
    EXPECT_STREQ(saved->szFacename, win->pfm->szFacename);
}

TEST_F(Parms, CancellingTheFirstRunDialogEndsTheProgram) {
    key(VK_ESC);
    EXPECT_FALSE(load());
    EXPECT_FALSE(stored());
}

TEST_F(Parms, ARecordOfTheWrongSizeOrVersionGivesTheWarningAndTheFirstRunPath) {
    struct Case {
        const char* name;
        std::size_t size;
        USHORT version;
    };
    for (const Case& c : {Case{"313 bytes", 313, 0x0100}, Case{"315 bytes", 315, 0x0100},
                          Case{"version 0x0101", 314, 0x0101}, Case{"version 0", 314, 0}}) {
        SCOPED_TRACE(c.name);
        INITPARMS p = record("\\pipe\\old", "Courier", 100, 0);
        p.usVersion = c.version;
        store(p, c.size);
        pm::headless::clear_boxes();
        key(VK_ESC);
        EXPECT_FALSE(load());
        EXPECT_EQ(box_texts(), (std::vector<std::string>{invalid_warning(), kFirstRun}));
        EXPECT_STREQ(snoop.szPipe, "\\pipe\\velsnoop");
        USHORT size = 0;
        EXPECT_TRUE(WinQueryProfileSize(win->app->hab, "Scryvel", "InitParms#1", &size));  // left as it was
        EXPECT_EQ(size, c.size);
        LeaveSlots(&snoop);
    }
}

TEST_F(Parms, ASavedRecordIsAppliedWithItsFaceFoundInAnyCase) {
    store(record("\\pipe\\saved", "helv", 120, FATTR_SEL_BOLD));
    EXPECT_TRUE(load());
    EXPECT_TRUE(pm::headless::boxes().empty());
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\saved");
    EXPECT_EQ(snoop.usHistory, 250);
    EXPECT_STREQ(win->pfm->szFacename, "Helv");
    EXPECT_EQ(win->pfm->sNominalPointSize, 120);
    EXPECT_EQ(win->fsSel, FATTR_SEL_BOLD);
    ASSERT_NE(snoop.pfatList, nullptr);  // the list font follows
    EXPECT_STREQ(snoop.pfatList->szFacename, "Helv");
    SWP swp;
    WinQueryWindowPos(win->hwndFrame, &swp);
    EXPECT_EQ(swp.x, 50);
    EXPECT_EQ(swp.y, 60);
    EXPECT_EQ(swp.cx, 500);
    EXPECT_EQ(swp.cy, 300);
    SafeFree(snoop.pfatList);
}

TEST_F(Parms, ASavedPositionIsMovedFullyOntoTheScreenBeforeUse) {
    // The headless screen is 1024 x 768; the frame stands at 200,100 and is
    // 600 x 400 before the record is applied.
    const SWP frame{SWP_SIZE | SWP_MOVE, 400, 600, 100, 200, 0, 0};
    constexpr USHORT kBoth = SWP_SIZE | SWP_MOVE;
    struct Case {
        const char* name;
        USHORT fs;
        SHORT x, y, cx, cy;      // as saved
        SHORT wx, wy, wcx, wcy;  // as used
    } cases[] = {
        {"on the screen", kBoth, 50, 60, 500, 300, 50, 60, 500, 300},
        {"off to the lower left", kBoth, -3000, -3000, 500, 300, 0, 0, 500, 300},
        {"off to the upper right", kBoth, 2000, 900, 500, 300, 524, 468, 500, 300},
        {"partly off", kBoth, -10, 700, 500, 300, 0, 468, 500, 300},
        {"larger than the screen", kBoth, 100, 100, 5000, 4000, 0, 0, 1024, 768},
        // Only moved: the frame keeps its size, and that size is fitted.
        {"moved far away, no size", SWP_MOVE | SWP_SHOW, 32767, 32767, 0, 0, 424, 368, 600, 400},
        {"moved on the screen, no size", SWP_MOVE, 10, 20, 0, 0, 10, 20, 600, 400},
        // Only sized: the frame stays where it is unless the size pushes it off.
        {"sized past the edge, no move", SWP_SIZE, -3000, -3000, 900, 700, 124, 68, 900, 700},
        {"neither", 0, 32767, 32767, 0, 0, 200, 100, 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SWP swp{c.fs, c.cy, c.cx, c.y, c.x, 0, 0};
        KeepOnScreen(swp, frame);
        EXPECT_EQ(swp.x, c.wx);
        EXPECT_EQ(swp.y, c.wy);
        EXPECT_EQ(swp.cx, c.wcx);
        EXPECT_EQ(swp.cy, c.wcy);
        EXPECT_EQ(swp.fs, c.fs | kBoth) << "the fitted rectangle is applied whole";
    }
    // Applied from a record: the window opens where it can be seen, with the
    // record's size or, when the record only moves it, with its own (the
    // record that once put the frame at 1024,768, wholly off the screen).
    struct Applied {
        const char* name;
        USHORT fs;
        SHORT x, y, cx, cy;
        SHORT wx, wy, wcx, wcy;
    } applied[] = {
        {"moved and sized", kBoth, -3000, -3000, 500, 300, 0, 0, 500, 300},
        {"only moved", SWP_MOVE | SWP_SHOW, 32767, 32767, 0, 0, 424, 368, 600, 400},
    };
    for (const Applied& a : applied) {
        SCOPED_TRACE(a.name);
        ASSERT_TRUE(WinSetWindowPos(win->hwndFrame, HWND_TOP, frame.x, frame.y, frame.cx, frame.cy, kBoth));
        INITPARMS p = record("\\pipe\\saved", "Courier", 100, 0);
        p.swp = SWP{a.fs, a.cy, a.cx, a.y, a.x, 0, 0};
        store(p);
        EXPECT_TRUE(load());
        EXPECT_EQ(snoop.usSlot, 1);
        SWP swp;
        WinQueryWindowPos(win->hwndFrame, &swp);
        EXPECT_EQ(swp.x, a.wx);
        EXPECT_EQ(swp.y, a.wy);
        EXPECT_EQ(swp.cx, a.wcx);
        EXPECT_EQ(swp.cy, a.wcy);
        // Each load joins the slot table anew: without leaving it, the next
        // load would take slot 2, whose record does not exist, and wait in
        // the first-run dialog.
        LeaveSlots(&snoop);
    }
    SafeFree(snoop.pfatList);
}

TEST_F(Parms, APipeNameArgumentOverridesTheRecordsNameButNotTheRest) {
    store(record("\\pipe\\saved", "Tms Rmn", 140, FATTR_SEL_ITALIC));
    std::strcpy(snoop.szPipe, "\\pipe\\argument");
    snoop.fPipeArg = TRUE;
    EXPECT_TRUE(load());
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\argument");
    EXPECT_EQ(snoop.usHistory, 250);
    EXPECT_STREQ(win->pfm->szFacename, "Tms Rmn");
    EXPECT_EQ(win->fsSel, FATTR_SEL_ITALIC);
    SWP swp;
    WinQueryWindowPos(win->hwndFrame, &swp);
    EXPECT_EQ(swp.cx, 500);
    // A save stores the argument's name, and says so.
    SaveParms(win, FALSE);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"ProfileData saved ok."});
    EXPECT_STREQ(stored()->szPipe, "\\pipe\\argument");
    EXPECT_EQ(stored()->sPointSize, 140);
    SafeFree(snoop.pfatList);
}

TEST_F(Parms, AFontThatNoLongerExistsIsReportedAndTheDefaultsOtherwiseApply) {
    const std::string before = win->pfm->szFacename;
    INITPARMS p = record("\\pipe\\saved", "Vanished", 100, 0);
    p.usHistory = 0;
    store(p);
    EXPECT_TRUE(load());
    EXPECT_EQ(box_texts(), std::vector<std::string>{"SetImageFont(): 10pt Vanished font not found"});
    EXPECT_EQ(win->pfm->szFacename, before);
    EXPECT_EQ(snoop.usHistory, 0);  // a history of 0 is taken as it is
    SafeFree(snoop.pfatList);
}

TEST_F(Parms, AHistorySizeAboveTheLimitFromADamagedRecordIsBounded) {
    INITPARMS p = record("\\pipe\\saved", "Courier", 100, 0);
    p.usHistory = 60000;
    store(p);
    EXPECT_TRUE(load());
    EXPECT_EQ(snoop.usHistory, 1000);
    SafeFree(snoop.pfatList);
}

TEST_F(Parms, EraseAnsweredNoOrCancelDoesNothingAndYesDeletesTheRecord) {
    store(record("\\pipe\\saved", "Courier", 100, 0));
    ASSERT_TRUE(load());
    for (USHORT answer : {MBID_NO, MBID_CANCEL}) {
        pm::headless::answer_next_box(answer);
        EraseParms(win);
        EXPECT_TRUE(stored());
    }
    pm::headless::answer_next_box(MBID_YES);
    EraseParms(win);
    EXPECT_FALSE(stored());
    ASSERT_EQ(pm::headless::boxes().size(), 3u);
    EXPECT_EQ(pm::headless::boxes()[0].style, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(pm::headless::boxes()[0].text,
              "Selecting YES will erase the programs saved parameters. The next time you run the program, the system "
              "defaults will be used instead.\nAre you sure you want to do this?");
    // The running window is unchanged.
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\saved");
    SafeFree(snoop.pfatList);
}

TEST_F(Parms, WithoutASlotNothingIsLoadedSavedOrErased) {
    make_slots_unreachable();
    store(record("\\pipe\\saved", "Courier", 100, 0), kInitParmsSize, "InitParms#0");
    EXPECT_TRUE(load());
    EXPECT_EQ(snoop.usSlot, 0);
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\velsnoop");
    SaveParms(win, FALSE);
    pm::headless::answer_next_box(MBID_YES);
    EraseParms(win);
    EXPECT_TRUE(pm::headless::boxes().empty());
    EXPECT_TRUE(stored("InitParms#0"));
    EXPECT_FALSE(stored("InitParms#1"));
}

TEST_F(Parms, AProfileThatCannotBeWrittenIsReportedAndTheViewerGoesOn) {
    box_.mkdir("config/velmora/os2.ini");  // a directory where the file belongs
    key(VK_NEWLINE);
    EXPECT_TRUE(load());
    EXPECT_EQ(box_texts(), (std::vector<std::string>{kFirstRun, "Error writing profile data."}));
    SaveParms(win, TRUE);  // quiet or not, the failure is told
    EXPECT_EQ(box_texts().back(), "Error writing profile data.");
    EXPECT_TRUE(std::filesystem::is_directory(box_.path("config/velmora/os2.ini")));
}

TEST_F(Parms, ADamagedProfileReadsAsNoRecordAndIsNotWrittenOverWithoutAWord) {
    box_.write("config/velmora/os2.ini", "garbage that is not a profile");
    key(VK_NEWLINE);
    EXPECT_TRUE(load());
    EXPECT_EQ(box_texts(), std::vector<std::string>{kFirstRun});
    ASSERT_TRUE(stored());
    EXPECT_EQ(box_.read("config/velmora/os2.ini.bad"), "garbage that is not a profile");
}

// The Pipe Name command of the main window.
class PipeNameCommand : public Parms {
protected:
    void command(USHORT id) {
        with_watchdog(
            [&] { SnoopProc(win, win->hwndClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE)); });
    }
};

constexpr const char* kRestart = "The new pipe name can not be used right away; you must restart the program first.";

TEST_F(PipeNameCommand, SetShowsTheRestartNoticeAndSavesWithASlot) {
    store(record("\\pipe\\saved", "Courier", 100, 0));
    ASSERT_TRUE(load());
    type("\\pipe\\new");
    key(VK_NEWLINE);
    command(IDM_PIPENAME);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{kRestart, "ProfileData saved ok."}));
    EXPECT_STREQ(stored()->szPipe, "\\pipe\\new");
    SafeFree(snoop.pfatList);
}

TEST_F(PipeNameCommand, SetWithoutASlotShowsTheNoticeAndSavesNothing) {
    make_slots_unreachable();
    ASSERT_TRUE(load());
    type("\\pipe\\new");
    key(VK_NEWLINE);
    command(IDM_PIPENAME);
    EXPECT_EQ(box_texts(), std::vector<std::string>{kRestart});
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\new");
    EXPECT_FALSE(box_.exists("config/velmora/os2.ini"));
}

TEST_F(PipeNameCommand, CancelChangesNothingAndSavesNothing) {
    store(record("\\pipe\\saved", "Courier", 100, 0));
    ASSERT_TRUE(load());
    type("\\pipe\\new");
    key(VK_ESC);
    command(IDM_PIPENAME);
    EXPECT_TRUE(pm::headless::boxes().empty());
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\saved");
    EXPECT_STREQ(stored()->szPipe, "\\pipe\\saved");
    SafeFree(snoop.pfatList);
}

// A pipe name saved before names were checked (how "scryvel --help" once
// poisoned a slot) gives the pipe name dialog again instead of a fatal error;
// the rest of the record still applies.
TEST_F(Parms, ASavedPipeNameThatCannotBeAPipeIsAskedForAgain) {
    for (const char* bad : {"--help", "", "\\PIPE\\..\\x"}) {
        SCOPED_TRACE(bad);
        pm::headless::clear_boxes();
        LeaveSlots(&snoop);
        store(record(bad, win->pfm->szFacename, win->pfm->sNominalPointSize, 0));
        type("\\pipe\\node7");  // replaces the saved name, which is selected
        key(VK_NEWLINE);
        EXPECT_TRUE(load());
        EXPECT_EQ(box_texts(), std::vector<std::string>{kBadSavedPipe});
        EXPECT_STREQ(snoop.szPipe, "\\pipe\\node7");
        EXPECT_EQ(snoop.usHistory, 250) << "the record's other settings apply";
        const auto saved = stored();
        ASSERT_TRUE(saved);
        EXPECT_STREQ(saved->szPipe, "\\pipe\\node7");
        EXPECT_EQ(saved->usHistory, 250);
    }
    // Cancel ends the program and leaves the record as it was.
    LeaveSlots(&snoop);
    store(record("--help", win->pfm->szFacename, win->pfm->sNominalPointSize, 0));
    key(VK_ESC);
    EXPECT_FALSE(load());
    ASSERT_TRUE(stored());
    EXPECT_STREQ(stored()->szPipe, "--help");
    SafeFree(snoop.pfatList);
}

}  // namespace
