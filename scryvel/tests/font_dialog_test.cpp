// Font selection on the headless backend: finding a font, the font list,
// and the Set Font dialog run with keys, its live changes and Cancel.
#include <cstring>
#include <string>
#include <vector>

#include "framework/font_dialog.h"
#include "framework_fixture.h"
#include "watchdog.h"

namespace {

// What the client's font was each time the dialog told the client.
struct FontSeen {
    std::string face;
    int tenths;
    USHORT sel;
};
// The list outlives each test, so Fonts::SetUp empties it and the counts below start from zero.
std::vector<FontSeen>& font_changes() {
    static std::vector<FontSeen> v;
    return v;
}

MRESULT FontTestProc(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    // The face name is copied into a string here, so an entry keeps its value when the window's
    // font changes again.
    if (msg == UM_FONTCHANGED)
        font_changes().push_back({win->pfm->szFacename, win->pfm->sNominalPointSize, win->fsSel});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The texts of a list box, in order.
std::vector<std::string> list_items(HWND list) {
    std::vector<std::string> out;
    // The count comes back as an unsigned 16-bit half and is made signed again, so a negative
    // answer would run the loop no times.
    const SHORT n = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr)));
    for (SHORT i = 0; i < n; ++i) {
        char text[64];
        // The first parameter carries the index in its low half and the buffer size in its high
        // half, which keeps the copied text within the buffer.
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
        out.push_back(text);
    }
    return out;
}

class Fonts : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        font_changes().clear();
        // The shared description is const, so the fixture works on its own copy and exchanges only
        // the client procedure.
        desc = kTestDesc;
        desc.pfnClient = FontTestProc;
    }
    void open_window() { open(desc); }
    void key(USHORT vkey, char ch = 0, USHORT mods = 0) {
        // Keys go to no particular window because the tests queue them before the modal dialog
        // exists. Press and release are both queued, as from a real keyboard.
        pm::headless::push_key(NULLHANDLE, vkey, ch, mods);
        pm::headless::push_key_release(NULLHANDLE, vkey, ch, mods);
    }
    std::string face() const { return win->pfm->szFacename; }
    int tenths() const { return win->pfm->sNominalPointSize; }
    WINDESC desc{};
};

// The real procedure, which fills the lists at WM_INITDLG; their contents
// are recorded then and the dialog ends.
std::vector<std::string> g_faces, g_sizes;
MRESULT PeekingFontDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    // The real procedure must run first: at WM_INITDLG it fills the two lists that are read below.
    const MRESULT r = FontDlgProc(hwnd, msg, mp1, mp2);
    if (msg == WM_INITDLG) {
        g_faces = list_items(WinWindowFromID(hwnd, DID_FACES));
        g_sizes = list_items(WinWindowFromID(hwnd, DID_SIZES));
        // Ending the dialog from its own WM_INITDLG means that the test needs no scripted keys.
        WinDismissDlg(hwnd, TRUE);
    }
    return r;
}

TEST_F(Fonts, TheSavedFaceIsFoundWithoutRegardToCaseAndAMissingOneIsReported) {
    open_window();
    // Sizes are in tenths of a point, so 120 is 12 points; at 100 dpi that is 12 * 100 / 72 =
    // 16.7, the em of 17 below.
    EXPECT_TRUE(SetImageFont(win, "courier", 120, FATTR_SEL_ITALIC));
    EXPECT_EQ(face(), "Courier");
    EXPECT_EQ(tenths(), 120);
    EXPECT_EQ(win->fsSel, FATTR_SEL_ITALIC);
    EXPECT_EQ(win->yChar, 14 + 4);  // em 17 at 100 dpi: ascent 14, descent 4
    EXPECT_TRUE(pm::headless::boxes().empty());

    // Three ways to miss: a face that does not exist, the outline face, and a real face without
    // the size asked for. Each must leave Courier 12 in place and show one box, whose text gives
    // whole points: 140 becomes "14pt Courier".
    for (auto [name, size] : {std::pair{"Vanished", 100}, std::pair{"Courier Outline", 0}, std::pair{"Courier", 140}}) {
        SCOPED_TRACE(name);
        pm::headless::clear_boxes();
        EXPECT_FALSE(SetImageFont(win, name, static_cast<SHORT>(size), 0));
        EXPECT_EQ(face(), "Courier");
        EXPECT_EQ(tenths(), 120);
        ASSERT_EQ(pm::headless::boxes().size(), 1u);
        EXPECT_EQ(pm::headless::boxes()[0].text,
                  "SetImageFont(): " + std::to_string(size / 10) + "pt " + name + " font not found");
    }
}

TEST_F(Fonts, TheListsOfferBitmapFontsOfTheScreensResolutionOnly) {
    open_window();
    ASSERT_TRUE(SetImageFont(win, "Courier", 100, 0));
    RegisterFontDialog();
    FONTDLG fd{};
    fd.win = win;
    WithWatchdog([&] { WinDlgBox(HWND_DESKTOP, win->hwndFrame, PeekingFontDlgProc, NULLHANDLE, IDD_FONT, &fd); });
    // The font list in fd outlives the dialog, so it is freed here, once the box has returned.
    SafeFree(fd.pfmList);
    // Sorted faces, the outline face left out; Courier's sizes once each, the
    // 75 dpi Courier 10 not among them.
    EXPECT_EQ(g_faces, (std::vector<std::string>{"Courier", "Helv", "System", "Tms Rmn"}));
    // Sizes are padded to three characters, so "  8" stands before " 10" even when compared as
    // text.
    EXPECT_EQ(g_sizes, (std::vector<std::string>{"  8", " 10", " 12"}));
}

TEST_F(Fonts, AnotherFaceWithoutTheSizeGetsItsLastSize) {
    // Clean gets 9 and 14 points but not 10, so going over from Courier 10 finds no equal size and
    // must take the last one, 14 points or 140 tenths.
    pm::headless::add_font("Clean", 9);
    pm::headless::add_font("Clean", 14);
    open_window();
    ASSERT_TRUE(SetImageFont(win, "Courier", 100, 0));
    key(VK_UP);       // faces: Clean above Courier
    key(VK_NEWLINE);  // Set
    WithWatchdog([&] { ChooseFont(win); });
    EXPECT_EQ(face(), "Clean");
    EXPECT_EQ(tenths(), 140);
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(font_changes().empty());
    EXPECT_EQ(font_changes().back().face, "Clean");
    EXPECT_EQ(font_changes().back().tenths, 140);
}

TEST_F(Fonts, ASizeChosenInTheSizeListIsAppliedAtOnce) {
    open_window();
    // Starts at 8 points, the first of the sizes, so that two steps down pass through 10 and end
    // at 12.
    ASSERT_TRUE(SetImageFont(win, "Helv", 80, 0));
    key(VK_TAB);   // to the sizes
    key(VK_DOWN);  // 8 -> 10
    key(VK_DOWN);  // -> 12
    key(VK_NEWLINE);
    WithWatchdog([&] { ChooseFont(win); });
    EXPECT_EQ(face(), "Helv");
    EXPECT_EQ(tenths(), 120);
    // One change for each arrow key and none for Enter: Set keeps the font that is already
    // applied.
    ASSERT_EQ(font_changes().size(), 2u);
    EXPECT_EQ(font_changes()[0].tenths, 100);
    EXPECT_EQ(font_changes()[1].tenths, 120);
}

TEST_F(Fonts, BoldToggledTwiceGivesTheStartingFontAgainEachToggleAppliedAtOnce) {
    open_window();
    // Underscore is set beforehand to show that the Bold box flips its own bit and leaves the
    // other style bits alone.
    ASSERT_TRUE(SetImageFont(win, "Tms Rmn", 140, FATTR_SEL_UNDERSCORE));
    key(VK_TAB);
    key(VK_TAB);  // faces -> sizes -> Bold
    key(VK_SPACE, ' ');
    key(VK_SPACE, ' ');
    key(VK_NEWLINE);
    WithWatchdog([&] { ChooseFont(win); });
    ASSERT_EQ(font_changes().size(), 2u);
    EXPECT_EQ(font_changes()[0].sel, FATTR_SEL_UNDERSCORE | FATTR_SEL_BOLD);
    EXPECT_EQ(font_changes()[1].sel, FATTR_SEL_UNDERSCORE);
    EXPECT_EQ(face(), "Tms Rmn");
    EXPECT_EQ(tenths(), 140);
    EXPECT_EQ(win->fsSel, FATTR_SEL_UNDERSCORE);
}

TEST_F(Fonts, CancelAfterSeveralChangesRestoresFaceSizeAndStyle) {
    open_window();
    // Strikeout is the style to be restored. The keys then change face, size, bold and italic in
    // turn, following the tab order faces, sizes, Bold, Italic.
    ASSERT_TRUE(SetImageFont(win, "Courier", 120, FATTR_SEL_STRIKEOUT));
    key(VK_DOWN);  // Courier -> Helv (12 as well)
    key(VK_TAB);
    key(VK_UP);  // 12 -> 10
    key(VK_TAB);
    key(VK_SPACE, ' ');  // bold
    key(VK_TAB);
    key(VK_SPACE, ' ');  // italic
    key(VK_ESC);
    WithWatchdog([&] { ChooseFont(win); });
    // Also guards the index below, which needs at least two entries.
    ASSERT_GE(font_changes().size(), 4u);
    // The last entry is the one Cancel causes, so the one before it shows the font as it stood
    // when Escape was pressed.
    const FontSeen& before_cancel = font_changes()[font_changes().size() - 2];
    EXPECT_EQ(before_cancel.face, "Helv");
    EXPECT_EQ(before_cancel.tenths, 100);
    EXPECT_EQ(before_cancel.sel, FATTR_SEL_STRIKEOUT | FATTR_SEL_BOLD | FATTR_SEL_ITALIC);
    // The restored font, and the client told so that the list follows.
    EXPECT_EQ(font_changes().back().face, "Courier");
    EXPECT_EQ(font_changes().back().tenths, 120);
    EXPECT_EQ(font_changes().back().sel, FATTR_SEL_STRIKEOUT);
    EXPECT_EQ(face(), "Courier");
    EXPECT_EQ(tenths(), 120);
    EXPECT_EQ(win->fsSel, FATTR_SEL_STRIKEOUT);
}

TEST_F(Fonts, TheDefaultFontIsRestoredByCancelBeforeAnyFontWasMade) {
    open_window();
    // No font has been made with SetImageFont yet, so Cancel must bring back the font the window
    // started with rather than an earlier choice.
    ASSERT_EQ(win->fFontMade, 0);
    const std::string start = face();
    const int start_tenths = tenths();
    key(VK_DOWN);
    key(VK_ESC);
    WithWatchdog([&] { ChooseFont(win); });
    EXPECT_EQ(face(), start);
    EXPECT_EQ(tenths(), start_tenths);
}

TEST_F(Fonts, FontAttrsCarryTheMetricsAndTheSelection) {
    open_window();
    ASSERT_TRUE(SetImageFont(win, "Courier", 80, 0));
    FATTRS fat;
    // Filled with a nonzero pattern so that a checked field which FillFontAttrs fails to set shows
    // up instead of passing as zero.
    std::memset(&fat, 0xAB, sizeof fat);
    FillFontAttrs(&fat, win->pfm, FATTR_SEL_BOLD);
    // The record length is the size of FATTRS itself: 32 bytes of face name and 24 bytes of
    // numeric fields.
    EXPECT_EQ(fat.usRecordLength, 56);
    EXPECT_EQ(fat.fsSelection, FATTR_SEL_BOLD);
    EXPECT_STREQ(fat.szFacename, "Courier");
    EXPECT_EQ(fat.lMatch, win->pfm->lMatch);
    EXPECT_EQ(fat.fsType, FATTR_TYPE_FIXED);
    EXPECT_EQ(fat.fsFontUse, FATTR_FONTUSE_NOMIX);
    EXPECT_EQ(fat.lMaxBaselineExt, win->pfm->lMaxBaselineExt);
}

}  // namespace
