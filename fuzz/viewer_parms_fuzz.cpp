// The viewer's saved record applied: the viewer's main window is opened once
// (headless, with a pipe name argument and a viewer slot), and each input is
// the record stored for its slot, of any size. The viewer loads it as it does
// at start: a record of the wrong size or version gives the warning and the
// pipe name dialog (cancelled here); any other is applied, and then the
// window (neither minimized nor maximized) lies wholly on the screen, the
// history keeps its bound and the pipe name of the command line stays.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "pm/headless.h"
#include "pm/pm.h"
#include "pm/pmshl.h"
#include "scryvel/initparms.h"
#include "scryvel/main_window.h"
#include "scryvel/saved_parms.h"
#include "scryvel/slots.h"
#include "scryvel/snoop_instance.h"

namespace {

constexpr const char* kPipe = "\\PIPE\\FUZZPARMS";
constexpr const char* kApp = "Scryvel";
constexpr const char* kKey = "InitParms#1";

class Viewer {
 public:
  Viewer() {
    ::setenv("XDG_RUNTIME_DIR", (scratch_.path() + "/run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch_.path() + "/config").c_str(), 1);
    ::mkdir((scratch_.path() + "/run").c_str(), 0700);
    pm::headless::use();
    // A record to open the window with, so that the start asks nothing.
    INITPARMS parms{};
    std::strcpy(parms.szPipe, kPipe);
    parms.usHistory = 10;
    parms.usVersion = kInitParmsVersion;
    unsigned char bytes[kInitParmsSize];
    EncodeInitParms(parms, bytes);
    if (!WinWriteProfileData(1, kApp, kKey, bytes, sizeof bytes)) fuzz::fail("cannot write the first record");
    const char* argv[] = {"scryvel", kPipe, nullptr};
    InitSnoop(2, const_cast<char**>(argv));
    RegisterSnoopResources();
    win_ = InitApp("Fuzz", &kMainWindow);
    if (win_ == nullptr || sn.usSlot != 1) fuzz::fail("the viewer's window did not open in slot 1");
    // The slot is given back as the viewer gives it back when it ends, before
    // the layer's own tables go.
    std::atexit([] { LeaveSlots(&sn); });
  }

  void load(const std::uint8_t* data, std::size_t size) {
    LeaveSlots(&sn);
    const USHORT stored = static_cast<USHORT>(size < 0xFFFF ? size : 0xFFFF);
    if (!WinWriteProfileData(win_->app->hab, kApp, kKey, data, stored)) fuzz::fail("cannot store the record");
    unsigned char bytes[kInitParmsSize] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    const INITPARMS parms = DecodeInitParms(bytes);
    const bool valid = stored == kInitParmsSize && parms.usVersion == kInitParmsVersion;
    // Each input starts from the same window, restored and on the screen.
    WinSetWindowPos(win_->hwndFrame, HWND_TOP, 10, 10, 300, 200, SWP_MOVE | SWP_SIZE | SWP_RESTORE);
    if (!valid) {
      pm::headless::push_key(NULLHANDLE, VK_ESC, 0, 0);
      pm::headless::push_key_release(NULLHANDLE, VK_ESC, 0, 0);
    }
    const BOOL loaded = LoadParms(win_);
    if (valid != (loaded == TRUE)) fuzz::fail("a record was refused or taken against its size and version");
    if (sn.usSlot != 1) fuzz::fail("the viewer lost its slot");
    if (sn.usHistory > kMaxHistory) fuzz::fail("the history is larger than its bound");
    if (std::strcmp(sn.szPipe, kPipe) != 0) fuzz::fail("a record replaced the pipe name of the command line");
    // A minimized or maximized frame lies where the system puts it. Any other
    // lies on the screen, whether the record moves it, sizes it, both or
    // neither.
    if (!valid || (parms.swp.fs & (SWP_MINIMIZE | SWP_MAXIMIZE)) != 0) return finish();
    SWP swp{};
    WinQueryWindowPos(win_->hwndFrame, &swp);
    const LONG width = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
               height = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    if (swp.x < 0 || swp.y < 0 || swp.x + swp.cx > width || swp.y + swp.cy > height) {
      fuzz::fail("the window does not lie wholly on the screen");
    }
    finish();
  }

 private:
  static void finish() {
    pm::headless::clear_boxes();
    pm::headless::clear_drawing();
  }

  fuzz::ScratchDirectory scratch_;
  APPWIN* win_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Viewer* const viewer = new Viewer;  // lives as long as the process, as its threads do
  viewer->load(data, size);
  return 0;
}
