// The viewer's pipe reader and its hand-off to the history: the viewer's main
// window is opened once, as the program opens it (headless, no viewer slot),
// and its reader thread connects to a pipe this target serves. Each input is
// a run of messages (cut at the part marker) sent to the reader, then a mark
// message that the target waits to see in the history. Whatever the messages,
// the history keeps its bound, and every line in it is the text of a message
// that fitted the reader's buffer: its line feeds at the end dropped, cut at
// a zero byte (so "text\n\0" shows its line feed, as designed).
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "pm/headless.h"
#include "pm/pipes.h"
#include "pm/pm.h"
#include "snoop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPipe = "\\PIPE\\FUZZSNOOP";
constexpr std::size_t kLineLimit = 511;  // the reader's message buffer, less its zero byte

class ServedViewer {
 public:
  ServedViewer() {
    // The scratch directory holds the pipes; the slot table's directory is
    // open to others, so the viewer takes no slot and runs with defaults.
    ::setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
    const std::string objects = scratch_.path() + "/os2";
    ::mkdir(objects.c_str(), 0700);
    ::chmod(objects.c_str(), 0777);
    std::string why;
    if (server_.create(kPipe, 2, why) != pm::pipes::kOk) fuzz::fail("cannot create the pipe");
    pm::headless::use();
    const char* argv[] = {"scryvel", kPipe, nullptr};
    InitSnoop(2, const_cast<char**>(argv));
    RegisterSnoopResources();
    win_ = InitApp("Fuzz", &kMainWindow);
    if (win_ == nullptr) fuzz::fail("the viewer's window did not open");
    WinShowWindow(win_->hwndFrame, TRUE);
  }

  // Sends the messages, then a mark, until the mark is in the history.
  void serve(const std::vector<std::string_view>& messages) {
    std::set<std::string> lines;
    for (std::string_view message : messages) {
      send(message);
      if (message.size() <= kLineLimit) lines.insert(line_of(message));
    }
    const std::string mark = "mark " + std::to_string(++marks_);
    lines.insert(mark);
    recent_.push_back(std::move(lines));
    if (recent_.size() > kHistoryInputs) recent_.pop_front();
    for (int attempt = 0; attempt < 50; ++attempt) {
      send(mark);
      if (pump_until([&] { return last_line() == mark; }, std::chrono::milliseconds(200))) return;
    }
    fuzz::fail("the mark never reached the history");
  }

  // The history line a message of the buffer's size gives: its line feeds at
  // the end dropped, its text up to a zero byte.
  static std::string line_of(std::string_view message) {
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return std::string(message.substr(0, message.find('\0')));
  }

  void check_history() const {
    const int count = SHORT1FROMMR(WinSendMsg(sn.hwndList, LM_QUERYITEMCOUNT, nullptr, nullptr));
    if (count > sn.usHistory) fuzz::fail("the history holds more lines than its bound");
    for (int i = 0; i < count; ++i) {
      const std::string text = item(i);
      if (text.size() > kLineLimit) fuzz::fail("a history line is longer than the reader's buffer");
      const bool sent = std::any_of(recent_.begin(), recent_.end(), [&](const auto& lines) { return lines.contains(text); });
      if (!sent) fuzz::fail("a history line is no message's text");
    }
  }

 private:
  // The reader's connection: a new one (after the reader recycled) replaces
  // the old and gets the greeting first.
  void take_new_client() {
    if (client_ >= 0 && client_gone()) {
      ::close(client_);
      server_.released();
      client_ = -1;
    }
    const int fd = server_.accept_client();
    if (fd < 0) return;
    if (client_ >= 0) {
      ::close(client_);
      server_.released();
    }
    client_ = fd;
    ::send(client_, "fuzz server", 11, MSG_NOSIGNAL);
  }

  // The reader closed its end (it recycles after a read error).
  bool client_gone() const {
    pollfd p{client_, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
  }

  void send(std::string_view message) {
    take_new_client();
    if (client_ >= 0) ::send(client_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    pump_until([] { return false; }, std::chrono::milliseconds(0));
  }

  template <typename Done>
  bool pump_until(Done done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    QMSG q;
    for (;;) {
      if (done()) return true;
      take_new_client();
      bool any = false;
      while (WinPeekMsg(win_->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
        any = true;
        if (q.msg == WM_QUIT) fuzz::fail("the viewer quit");
        WinDispatchMsg(win_->app->hab, &q);
      }
      if (done()) return true;
      if (Clock::now() >= end) return false;
      if (!any) DosSleep(1);
    }
  }

  static std::string item(int i) {
    char text[2048] = "";
    WinSendMsg(sn.hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
    return text;
  }
  static std::string last_line() {
    const int count = SHORT1FROMMR(WinSendMsg(sn.hwndList, LM_QUERYITEMCOUNT, nullptr, nullptr));
    return count > 0 ? item(count - 1) : std::string();
  }

  fuzz::ScratchDirectory scratch_;
  pm::pipes::Server server_;
  APPWIN* win_ = nullptr;
  int client_ = -1;
  unsigned marks_ = 0;
  // The lines the last inputs may have left in the history (each input adds
  // at least its mark, so these cover the whole history).
  static constexpr std::size_t kHistoryInputs = kMaxHistory + 1;
  std::deque<std::set<std::string>> recent_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ServedViewer* const viewer = new ServedViewer;  // lives as long as the process, as its thread does
  viewer->serve(fuzz::split_parts(data, size, 24));
  viewer->check_history();
  pm::headless::clear_drawing();  // the headless backend keeps every drawing operation for its tests
  return 0;
}
