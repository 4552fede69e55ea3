// The viewer's pipe reader and its hand-off to the history: the viewer's main
// window is opened once, as the program opens it (headless, no viewer slot),
// and its reader thread connects to a pipe this target serves. Each input is
// a run of messages (cut at the part marker) sent to the reader, then a mark
// message that the target waits to see in the history (sent again to each
// new connection, as the reader opens the pipe again after a failed read).
// Whatever the messages, the history keeps its bound, and every line in it is
// the text of a message that fitted the reader's buffer: its line feeds at
// the end dropped, a zero byte shown as a substitute character (so
// "text\n\0" shows its line feed, as designed).
//
// The viewer's sleeps (the reader's pause before it opens the pipe again, the
// main loop's naps) run a hundred times faster: how long they are is not
// what is tested, and at their real length a day gives a few hundred
// thousand inputs.
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "pm/headless.h"
#include "pm/pipes.h"
#include "pm/pm.h"
#include "scryvel/main_window.h"
#include "scryvel/reader.h"
#include "scryvel/snoop_instance.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPipe = "\\PIPE\\FUZZSNOOP";
constexpr std::size_t kLineLimit = 511;  // the reader's message buffer, less its zero byte

class ServedViewer {
 public:
  static constexpr std::size_t kMessages = 24;  // messages of one input at most, before its mark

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
    for (auto& line : sent_) line.reserve(kLineLimit + 1);
    mark_.reserve(32);
    previous_mark_.reserve(32);
    // A full history from the start: each input's lines then take the place
    // of older ones, and an input that leaves as much allocated as it found
    // needs no leak check of its own.
    // Its lines are as long as a message can be, so that the texts the
    // list drops leave storage the next lines take up.
    std::vector<std::string> lines;
    for (USHORT i = 0; i < sn.usHistory; ++i) lines.push_back("line " + std::to_string(i) + std::string(400, '.'));
    serve(std::vector<std::string_view>(lines.begin(), lines.end()));
  }

  void show(bool shown) const { WinShowWindow(win_->hwndFrame, shown ? TRUE : FALSE); }

  // Sends the messages, then a mark, until the mark is in the history.
  void serve(const std::vector<std::string_view>& messages) {
    previous_mark_.assign(mark_);
    mark_.clear();  // no mark for a new connection until the messages are sent
    sent_count_ = 0;
    for (std::string_view message : messages) {
      send(message);
      if (message.size() <= kLineLimit) remember(message);
    }
    char mark[32];
    std::snprintf(mark, sizeof mark, "mark %u", ++marks_);
    mark_.assign(mark);
    remember(mark_);
    send(mark_);
    if (!pump_until([&] { return last_line() == mark_; }, std::chrono::seconds(10))) {
      fuzz::fail("the mark never reached the history");
    }
  }

  // The lines of the last input, after the mark of the one before it, are
  // texts that input sent (so every line is checked once, when it comes).
  void check_history() const {
    const int count = SHORT1FROMMR(WinSendMsg(sn.hwndList, LM_QUERYITEMCOUNT, nullptr, nullptr));
    if (count > sn.usHistory) fuzz::fail("the history holds more lines than its bound");
    for (int i = count - 1; i >= 0; --i) {
      const std::string text = item(i);
      if (text == previous_mark_) break;
      if (text.size() > kLineLimit) fuzz::fail("a history line is longer than the reader's buffer");
      if (std::find(sent_.begin(), sent_.begin() + sent_count_, text) == sent_.begin() + sent_count_) {
        fuzz::fail("a history line is no message's text");
      }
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
    // The mark sent before went to a connection the reader has left.
    if (!mark_.empty()) ::send(client_, mark_.data(), mark_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // The reader closed its end (it recycles after a read error).
  bool client_gone() const {
    pollfd p{client_, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
  }

  // To the reader's connection; a connection the reader has left (the send
  // fails) is first replaced by its new one, if it is there yet.
  void send(std::string_view message) {
    if (client_ < 0 || ::send(client_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
      take_new_client();
      if (client_ >= 0) ::send(client_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    pump_until([] { return false; }, std::chrono::milliseconds(0));
  }

  template <typename Done>
  bool pump_until(Done done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    QMSG q;
    for (bool any = true;;) {
      if (done()) return true;
      if (!any) take_new_client();  // only while the reader has sent nothing
      any = false;
      while (WinPeekMsg(win_->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
        any = true;
        if (q.msg == WM_QUIT) fuzz::fail("the viewer quit");
        WinDispatchMsg(win_->app->hab, &q);
      }
      if (done()) return true;
      if (Clock::now() >= end) return false;
      if (!any) sched_yield();  // the reader runs; no timer to set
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

  // Keeps the history line a message of the buffer's size gives: its line
  // feeds at the end dropped, a zero byte shown as the substitute character.
  // The texts live in buffers kept from input to input, so that an input
  // allocates no more than it frees (and needs no leak check of its own).
  void remember(std::string_view message) {
    if (sent_count_ == sent_.size()) return;  // only the start-up fills more
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::string& line = sent_[sent_count_++];
    line.assign(message);
    std::replace(line.begin(), line.end(), '\0', '\x1A');
  }

  fuzz::ScratchDirectory scratch_;
  pm::pipes::Server server_;
  APPWIN* win_ = nullptr;
  int client_ = -1;
  unsigned marks_ = 0;
  std::string mark_;                             // the mark of the input being served, once its messages are sent
  std::string previous_mark_;                    // the mark of the input before
  std::array<std::string, kMessages + 1> sent_;  // the lines the input sent, its mark last
  std::size_t sent_count_ = 0;
};

}  // namespace

// Every sleep of the process, through std::this_thread::sleep_for and
// DosSleep, a hundredth as long.
extern "C" int nanosleep(const struct timespec* wanted, struct timespec* left) {
  const long long nanoseconds = (static_cast<long long>(wanted->tv_sec) * 1'000'000'000 + wanted->tv_nsec) / 100;
  const struct timespec shorter {
    static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)
  };
  return static_cast<int>(::syscall(SYS_nanosleep, &shorter, left));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Sleeps as long as asked: the default slack of 50 us would make each
  // shortened sleep several times longer.
  static const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL) == 0;
  (void)precise;
  static ServedViewer* const viewer = new ServedViewer;  // lives as long as the process, as its thread does
  // Drawing the list for every line costs most of an input's time: the frame
  // is shown (and the history drawn) for one input in sixteen.
  viewer->show(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size)) % 16 == 0);
  viewer->serve(fuzz::split_parts(data, size, ServedViewer::kMessages));
  viewer->check_history();
  pm::headless::clear_drawing();  // the headless backend keeps every drawing operation for its tests
  return 0;
}
