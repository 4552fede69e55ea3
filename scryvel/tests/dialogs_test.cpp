// The About, pipe name and history size dialogs, run as the user would:
// keys typed into the modal dialog on the headless backend.
#include <cstring>
#include <string>

#include "options_fixture.h"
#include "scryvel/dialogs.h"

namespace {

using Dialogs = Options;

TEST_F(Dialogs, HistorySizeEntries) {
    struct Case {
        const char* typed;
        USHORT expected;
    };
    const Case cases[] = {
        {"250", 250}, {"5000", 1000}, {"-5", 1000}, {"letters", 0}, {" 42x", 42},
        {"999", 999}, {"1000", 1000}, {"0", 0},     {"65636", 100}, {"+7", 7},
    };
    open_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        snoop.usHistory = 321;
        type(c.typed);  // replaces the text, which is all selected at first
        key(VK_NEWLINE);
        with_watchdog([&] { RunLogSizeDialog(win); });
        EXPECT_EQ(snoop.usHistory, c.expected);
    }
}

TEST_F(Dialogs, HistorySizeFromTextReadsLikeTheCLibrary) {
    EXPECT_EQ(HistorySizeFromText("\t 12 34"), 12);
    EXPECT_EQ(HistorySizeFromText("- 5"), 0);
    EXPECT_EQ(HistorySizeFromText(""), 0);
    EXPECT_EQ(HistorySizeFromText("99999999999999999999"), 1000);  // low 16 bits 0xFFFF
    EXPECT_EQ(HistorySizeFromText("131072"), 0);                   // low 16 bits 0
}

TEST_F(Dialogs, TheHistorySizeDialogShowsTheCurrentSizeAndCancelKeepsIt) {
    open_window();
    snoop.usHistory = 77;
    key(VK_END);
    type("0");
    key(VK_ESC);
    with_watchdog([&] { RunLogSizeDialog(win); });
    EXPECT_EQ(snoop.usHistory, 77);
    key(VK_END);
    type("0");
    key(VK_NEWLINE);
    with_watchdog([&] { RunLogSizeDialog(win); });
    EXPECT_EQ(snoop.usHistory, 770);
}

TEST_F(Dialogs, OnlyTheOkButtonClosesAbout) {
    open_window();
    RegisterDialogs();
    const HWND dlg = WinLoadDlg(HWND_DESKTOP, win->hwndFrame, AboutDlgProc, NULLHANDLE, IDD_ABOUT, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    WinShowWindow(dlg, TRUE);
    char text[64];
    WinQueryDlgItemText(dlg, 256, sizeof text, text);
    EXPECT_STREQ(text, "Version 1.00.R3");
    // The two credit lines stand together, the version line below them.
    SWP credit1{}, credit2{}, version{};
    WinQueryWindowPos(WinWindowFromID(dlg, 257), &credit1);
    WinQueryWindowPos(WinWindowFromID(dlg, 258), &credit2);
    WinQueryWindowPos(WinWindowFromID(dlg, 256), &version);
    EXPECT_GT(credit1.y, credit2.y);
    EXPECT_GT(credit2.y, version.y);
    WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    WinSendMsg(dlg, WM_CLOSE, nullptr, nullptr);
    pump();
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_ABOUTOK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    EXPECT_FALSE(WinIsWindowVisible(dlg));
    EXPECT_EQ(WinProcessDlg(dlg), 0);

    // Run as the menu runs it: Escape leaves it open, Enter presses Ok.
    key(VK_ESC);
    key(VK_NEWLINE);
    with_watchdog([&] { RunAboutDialog(win); });
    EXPECT_FALSE(pump());  // ended by its button, not by the watchdog
}

TEST_F(Dialogs, PipeNameSetTakesTheEnteredNameAndCancelChangesNothing) {
    open_window();
    key(VK_END);
    type("\\node2");
    key(VK_NEWLINE);
    BOOL set = FALSE;
    with_watchdog([&] { set = RunPipeNameDialog(win); });
    EXPECT_TRUE(set);
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\velsnoop\\node2");

    type("\\pipe\\other");
    key(VK_ESC);
    with_watchdog([&] { set = RunPipeNameDialog(win); });
    EXPECT_FALSE(set);
    EXPECT_STREQ(snoop.szPipe, "\\pipe\\velsnoop\\node2");
    EXPECT_TRUE(pm::headless::boxes().empty());
}

// A name that cannot be a pipe would end every later start of the slot: Set
// refuses it with a message over the dialog and hands the entry field back,
// its text selected, so the next name typed replaces it.
TEST_F(Dialogs, ANameThatCannotBeAPipeIsRefusedAndTheDialogStaysOpen) {
    constexpr const char* kNotAPipe =
        "That is not a pipe name.  A pipe name is \\PIPE\\ followed by a name, for example \\PIPE\\VELSNOOP.";
    constexpr const char* kTooLong = "That pipe name is too long.  Choose a shorter one, for example \\PIPE\\VELSNOOP.";
    struct Case {
        std::string shown;  // the name the dialog opens with, all selected
        std::string keys;   // typed over it; "\b": the name is deleted
        const char* says;
    };
    // The user types at most 32 characters: a longer name comes from the program.
    const std::string long_name = "\\pipe\\" + std::string(249, 'n');
    const Case cases[] = {
        {"\\pipe\\before", "\b", kNotAPipe},
        {"\\pipe\\before", "--help", kNotAPipe},
        {"\\pipe\\before", "\\pipe\\..\\etc", kNotAPipe},
        {"\\pipe\\before", "C:\\SNOOP.LOG", kNotAPipe},
        {"\\pipe\\before", "\\pipe\\a\\", kNotAPipe},
        {long_name, "", kTooLong},
    };
    open_window();
    WinSetWindowText(win->hwndFrame, "Dezaz Iruve #4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        pm::headless::clear_boxes();
        std::strcpy(snoop.szPipe, c.shown.c_str());
        if (c.keys == "\b") key(VK_BACKSPACE);
        else type(c.keys);
        key(VK_NEWLINE);
        type("\\pipe\\node2");
        key(VK_NEWLINE);
        pm::headless::answer_next_box(MBID_OK);
        BOOL set = FALSE;
        with_watchdog([&] { set = RunPipeNameDialog(win); });
        EXPECT_TRUE(set);
        EXPECT_STREQ(snoop.szPipe, "\\pipe\\node2");
        const auto& boxes = pm::headless::boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.says);
        EXPECT_EQ(boxes[0].caption, "Dezaz Iruve #4");
        EXPECT_NE(boxes[0].owner_window, win->hwndFrame) << "the box belongs to the dialog";
    }
    for (const char* good : {"\\PIPE\\VELSNOOP", "/pipe/bbs/node1", "\\Pipe\\x"}) EXPECT_TRUE(IsPipeName(good)) << good;
}

}  // namespace
