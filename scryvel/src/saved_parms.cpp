// Saved parameters in the user profile, application "Scryvel", key
// "InitParms#<slot>".
#include "scryvel/saved_parms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/font_dialog.h"
#include "framework/report.h"
#include "scryvel/dialogs.h"
#include "scryvel/history.h"
#include "scryvel/initparms.h"
#include "scryvel/slots.h"
#include "scryvel/snoop_instance.h"
#include "scryvel/title.h"

namespace {

constexpr const char* kApp = "Scryvel";
constexpr const char* kKeyFormat = "InitParms#%u";
constexpr USHORT kFirstRunTextSize = 300;
constexpr AssertSite kErased{"scryvel", 238, "WinWriteProfileData(win->app->hab, \"Scryvel\", str, NULL, 0)"};

constexpr const char* kInvalidRecord =
    "WARNING:  The Scryvel information saved in %s is invalid or outdated.  The program will ignore it.";
constexpr const char* kBadSavedPipe =
    "The pipe name saved for profile number %d can not be used.  Since each Snoop session serves only one mail "
    "and/or bbs session, a unique 'PIPE' name must be selected for both this program, AND the program it is "
    "snooping on.";
constexpr const char* kFirstRun =
    "This is the first time you have run the program for profile number %d.  Since each Snoop session serves only "
    "one mail and/or bbs session, a unique 'PIPE' name must be selected for both this program, AND the program it "
    "is snooping on.";
constexpr const char* kEraseQuestion =
    "Selecting YES will erase the programs saved parameters. The next time you run the program, the system defaults "
    "will be used instead.\nAre you sure you want to do this?";

SNOOP* snoop_of(APPWIN* win) { return static_cast<SNOOP*>(win->pUser); }

// The profile file as the user knows it: under the home directory as "~/...".
std::string ProfileFileShown() {
    std::string path = pm::ProfileFileName();
    if (path.empty()) return "the profile";
    const char* home = std::getenv("HOME");
    const std::size_t n = home != nullptr ? std::strlen(home) : 0;
    if (n > 1 && path.compare(0, n, home) == 0 && path.size() > n && path[n] == '/') path.replace(0, n, "~");
    return path;
}

// Asks for the pipe name after the first-run notice (or the one for a saved
// name that cannot be used) and saves it quietly; FALSE when the dialog was
// cancelled.
BOOL AskForPipeName(APPWIN* win, bool saved_name_unusable) {
    SNOOP* psn = snoop_of(win);
    auto* text = static_cast<char*>(SafeAlloc(kFirstRunTextSize));
    if (saved_name_unusable) std::snprintf(text, kFirstRunTextSize, kBadSavedPipe, psn->usSlot);
    else std::snprintf(text, kFirstRunTextSize, kFirstRun, psn->usSlot);
    InfoBox(win, "%s", text);
    SafeFree(text);
    if (!RunPipeNameDialog(win)) return FALSE;
    SaveParms(win, TRUE);
    return TRUE;
}

struct Key {
    char text[24];
};
Key key_of(const SNOOP* psn) {
    Key k;
    std::snprintf(k.text, sizeof k.text, kKeyFormat, static_cast<unsigned>(psn->usSlot));
    return k;
}

// The slot's record, or false when there is none (or it is refused, after
// the warning).
bool read_record(APPWIN* win, INITPARMS& parms) {
    unsigned char bytes[kInitParmsSize] = {};
    USHORT size = sizeof bytes;
    if (!WinQueryProfileData(win->app->hab, kApp, key_of(snoop_of(win)).text, bytes, &size)) return false;
    parms = DecodeInitParms(bytes);
    if (size != kInitParmsSize || parms.usVersion != kInitParmsVersion) {
        InfoBox(win, kInvalidRecord, ProfileFileShown().c_str());
        return false;
    }
    return true;
}

void apply_record(APPWIN* win, const INITPARMS& parms) {
    SNOOP* psn = snoop_of(win);
    // A record holds what this program wrote, at most kMaxHistory lines;
    // anything more comes from a damaged record.
    psn->usHistory = parms.usHistory < kMaxHistory ? parms.usHistory : kMaxHistory;
    if (!psn->fPipeArg) std::strcpy(psn->szPipe, parms.szPipe);
    SWP place = parms.swp;
    SWP frame{};
    WinQueryWindowPos(win->hwndFrame, &frame);
    KeepOnScreen(place, frame);
    WinSetWindowPos(win->hwndFrame, HWND_TOP, place.x, place.y, place.cx, place.cy, place.fs);
    SetImageFont(win, parms.szFacename, parms.sPointSize, parms.fsSel);
    BuildListFont(win);
}

}  // namespace

void KeepOnScreen(SWP& swp, const SWP& frame) {
    const LONG sw = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), sh = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // What the record does not set, the frame keeps: its own size (or
    // place) is the one to fit, and the frame is then moved and sized to the
    // fitted rectangle (a no-op where it already lies on the screen).
    if ((swp.fs & SWP_SIZE) == 0) {
        swp.cx = frame.cx;
        swp.cy = frame.cy;
    }
    if ((swp.fs & SWP_MOVE) == 0) {
        swp.x = frame.x;
        swp.y = frame.y;
    }
    swp.fs |= SWP_MOVE | SWP_SIZE;
    // A window larger than the screen is made as large as the screen, then
    // moved so that no part of it lies off the screen.
    const LONG cx = std::clamp<LONG>(swp.cx, 0, sw), cy = std::clamp<LONG>(swp.cy, 0, sh);
    swp.cx = static_cast<SHORT>(cx);
    swp.cy = static_cast<SHORT>(cy);
    swp.x = static_cast<SHORT>(std::clamp<LONG>(swp.x, 0, sw - cx));
    swp.y = static_cast<SHORT>(std::clamp<LONG>(swp.y, 0, sh - cy));
}

BOOL LoadParms(APPWIN* win) {
    SNOOP* psn = snoop_of(win);
    JoinSlots(psn);
    if (psn->usSlot == 0) return TRUE;
    ShowSlotTitle(win, psn->usSlot);
    INITPARMS parms;
    if (read_record(win, parms)) {
        apply_record(win, parms);
        // A saved name that cannot be a pipe (one typed before names were
        // checked) would end the viewer at once: it is asked for again.
        if (psn->fPipeArg || IsPipeName(psn->szPipe)) return TRUE;
        return AskForPipeName(win, true);
    }
    return AskForPipeName(win, false);
}

void SaveParms(APPWIN* win, BOOL fQuiet) {
    SNOOP* psn = snoop_of(win);
    if (psn->usSlot == 0) return;
    INITPARMS parms{};
    std::memcpy(parms.szPipe, psn->szPipe, sizeof parms.szPipe);
    std::memcpy(parms.szFacename, win->pfm->szFacename, sizeof parms.szFacename);
    parms.fsSel = win->fsSel;
    parms.sPointSize = win->pfm->sNominalPointSize;
    WinQueryWindowPos(win->hwndFrame, &parms.swp);
    parms.usHistory = psn->usHistory;
    parms.usVersion = kInitParmsVersion;
    unsigned char bytes[kInitParmsSize];
    EncodeInitParms(parms, bytes);
    if (WinWriteProfileData(win->app->hab, kApp, key_of(psn).text, bytes, sizeof bytes)) {
        if (!fQuiet) InfoBox(win, "ProfileData saved ok.");
    } else {
        InfoBox(win, "Error writing profile data.");
    }
}

void EraseParms(APPWIN* win) {
    SNOOP* psn = snoop_of(win);
    if (psn->usSlot == 0) return;
    const Key key = key_of(psn);
    if (!AskBox(win, "%s", kEraseQuestion)) return;
    Check(WinWriteProfileData(win->app->hab, kApp, key.text, nullptr, 0) != FALSE, kErased);
}
