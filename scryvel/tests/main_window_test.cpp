// The viewer's main window on the headless backend: the hand-off of lines and
// status texts, the history's bound, marks and drawing, the connection cycle
// of the reader thread against a pipe server in every state, the fatal box,
// and the critical section that freezes the reader at shutdown. Each test
// runs in a child process, since the reader thread lives until the process
// ends.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "isolated.h"
#include "pm/headless.h"
#include "pm/pipes.h"
#include "pm/pm.h"
#include "scryvel/history.h"
#include "scryvel/main_window.h"
#include "scryvel/reader.h"
#include "scryvel/snoop_instance.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pm::headless::DrawOp;

constexpr const char* kWaiting = "Waiting for a snoop server to connect";
constexpr const char* kBusy = "Pipe is busy.  Waiting";
constexpr const char* kBroken = "Broken pipe.  Recycling.";
constexpr const char* kNotSnoopPipe = "Pipe is not a snoop pipe.  Waiting";
constexpr const char* kNoAnswer = "Server does not answer.  Waiting";

// semPost is clear: looked at under the semaphores' own lock, as the reader
// thread sets it under that lock.
bool post_clear() { return DosSemWait(&sn.semPost, 0) == NO_ERROR; }

// The viewer's window, opened as the program opens it, in the child.
class Viewer {
public:
    // `before_open` runs in the test's pipe directory before the window opens.
    explicit Viewer(const char* pipe, const std::function<void()>& before_open = {}) {
        char dir[] = "/tmp/snooptest-XXXXXX";
        ::mkdtemp(dir);
        ::setenv("XDG_RUNTIME_DIR", dir, 1);
        // No viewer slot (its table's directory is open to others, so it is
        // refused): the window runs with the defaults and no saved options.
        const std::string objects = std::string(dir) + "/os2";
        ::mkdir(objects.c_str(), 0700);
        ::chmod(objects.c_str(), 0777);
        if (before_open) before_open();
        pm::headless::use();
        const char* argv[] = {"scryvel", pipe, nullptr};
        InitSnoop(2, const_cast<char**>(argv));
        RegisterSnoopResources();
        win = InitApp("Dezaz Iruve", &kMainWindow);
        if (win != nullptr) WinShowWindow(win->hwndFrame, TRUE);
    }
    // Dispatches messages until `done` holds (checked after every message)
    // or the time is up; every new status text is recorded.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        const auto end = Clock::now() + limit;
        QMSG q;
        for (;;) {
            note_status();
            if (done()) return true;
            if (Clock::now() >= end) return false;
            if (WinPeekMsg(win->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
                if (q.msg == WM_QUIT) quit = true;
                else WinDispatchMsg(win->app->hab, &q);
            } else {
                DosSleep(1);
            }
        }
    }
    void pump_for(std::chrono::milliseconds time) {
        pump_until([] { return false; }, time);
    }
    std::string status() {
        char buf[600] = "";
        WinQueryWindowText(sn.hwndStatus, sizeof buf, buf);
        return buf;
    }
    bool status_is(const std::string& want) {
        return pump_until([&] { return status() == want; });
    }
    void note_status() {
        const std::string now = status();
        if (statuses.empty() || statuses.back() != now) statuses.push_back(now);
    }
    int count() { return SHORT1FROMMR(WinSendMsg(sn.hwndList, LM_QUERYITEMCOUNT, nullptr, nullptr)); }
    std::string item(int i) {
        char buf[600] = "";
        WinSendMsg(sn.hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof buf), MPFROMP(buf));
        return buf;
    }
    ULONG handle(int i) {
        return LONGFROMMR(WinSendMsg(sn.hwndList, LM_QUERYITEMHANDLE, MPFROMSHORT(static_cast<USHORT>(i)), nullptr));
    }
    // Hands a line over as the reader does, and waits until the window took it.
    bool hand_line(const char* text) {
        DosSemRequest(&sn.semPost, SEM_INDEFINITE_WAIT);
        WinPostMsg(win->hwndFrame, UM_LINE, MPFROMP(text), nullptr);
        return pump_until(post_clear);
    }

    APPWIN* win = nullptr;
    bool quit = false;
    std::vector<std::string> statuses;
};

// A raw client of the pipe, taking an instance as another viewer would.
int connect_raw(const std::string& name) {
    std::string path;
    pm::pipes::socket_path(name, path);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_text(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += "[" + x + "]";
    return s;
}

// A viewer's `before_open` that has the test's server make the viewer's pipe,
// with one instance.
std::function<void()> serving_one(Isolated& t, pm::pipes::Server& server, const char* pipe) {
    return [&t, &server, pipe] {
        std::string why;
        t.check(server.create(pipe, 1, why) == 0, why);
    };
}

// Dispatches the viewer's messages until the server has accepted its
// connection; the server's end of it, or -1.
int accepted(Viewer& v, pm::pipes::Server& server) {
    int end = -1;
    v.pump_until([&] { return (end = server.accept_client()) >= 0; });
    return end;
}

// The viewer connected to the server and showing the greeting it was sent;
// the server's end of the connection, or -1 (the failure is checked).
int greeted(Isolated& t, Viewer& v, pm::pipes::Server& server) {
    const int end = accepted(v, server);
    if (!t.check(end >= 0, "no connection")) return -1;
    send_text(end, "greeting");
    t.check(v.status_is("greeting"), v.status());
    return end;
}

TEST(SnoopWindow, LinesAreHandedOverBoundedAndMarked) {
    Isolated::run(
        [](Isolated& t) {
            Viewer v("\\PIPE\\NOSERVER");
            if (!t.check(v.win != nullptr, "no window")) return;
            t.check(v.status_is(kWaiting), "status without a server: " + v.status());
            t.check(v.pump_until([&] { return pm::headless::surface_title(v.win->hwndFrame) == "Dezaz Iruve #0"; }),
                    "title " + pm::headless::surface_title(v.win->hwndFrame));
            t.check(v.hand_line("!marked"), "semPost not cleared after UM_LINE");
            t.check(v.count() == 1 && v.item(0) == "!marked" && v.handle(0) == 1, "marked line");
            v.hand_line(" !not marked");
            v.hand_line("plain");
            t.check(v.handle(1) == 0 && v.handle(2) == 0, "only a first '!' marks a line");
            for (int i = 0; i < 97; ++i) v.hand_line(("line " + std::to_string(i)).c_str());
            t.check(v.count() == 100 && v.item(0) == "!marked", "100 lines kept");
            v.hand_line("the 101st");
            t.check(v.count() == 100 && v.item(0) == " !not marked" && v.item(99) == "the 101st",
                    "the 101st line removes the first: " + v.item(0));
            const int top =
                static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(sn.hwndList, LM_QUERYTOPINDEX, nullptr, nullptr)));
            t.check(top > 50, "the view follows the new line, top " + std::to_string(top));
            // A smaller bound takes effect at the next line, all at once.
            sn.usHistory = 10;
            v.hand_line("after shrinking");
            t.check(v.count() == 10 && v.item(9) == "after shrinking", "bound of 10: " + std::to_string(v.count()));
            sn.usHistory = 0;
            v.hand_line("gone at once");
            v.hand_line("this too");
            t.check(v.count() == 0, "N = 0 keeps nothing");
            t.check(!v.quit, "the program goes on");
            // UM_STATUS sets the status line and clears semPost too.
            DosSemRequest(&sn.semPost, SEM_INDEFINITE_WAIT);
            WinPostMsg(v.win->hwndFrame, UM_STATUS, MPFROMP("Node 2 calling"), nullptr);
            t.check(v.pump_until(post_clear) && v.status() == "Node 2 calling", "UM_STATUS");
        },
        60s);
}

TEST(SnoopWindow, KeysGiveTheirMenuCommands) {
    struct Case {
        USHORT vkey;
        char ch;
        USHORT mods;
        int command;  // -1: none
    };
    const Case cases[] = {
        {VK_F3, 0, 0, IDM_EXIT}, {0, 'f', KC_ALT, IDM_FONT}, {0, 'F', KC_ALT | KC_SHIFT, IDM_FONT},
        {0, 'f', 0, -1},         {VK_F3, 0, KC_ALT, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vkey) + "/" + std::string(1, c.ch) + "/" + std::to_string(c.mods));
        Isolated::run(
            [&](Isolated& t) {
                Viewer v("\\PIPE\\NOSERVER");
                if (!t.check(v.win != nullptr, "no window")) return;
                v.status_is(kWaiting);
                // F3 after the key under test: the first command seen is the
                // key's own, or F3's when the key gives none.
                pm::headless::push_key(v.win->hwndFrame, c.vkey, c.ch, c.mods);
                pm::headless::push_key_release(v.win->hwndFrame, c.vkey, c.ch, c.mods);
                pm::headless::push_key(v.win->hwndFrame, VK_F3, 0);
                pm::headless::push_key_release(v.win->hwndFrame, VK_F3, 0);
                int command = 0;
                const auto end = Clock::now() + 10s;
                QMSG q;
                while (command == 0 && Clock::now() < end) {
                    if (!WinPeekMsg(v.win->app->hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
                        DosSleep(1);
                    } else if (q.msg == WM_COMMAND) {
                        command = SHORT1FROMMP(q.mp1);
                    } else {
                        WinDispatchMsg(v.win->app->hab, &q);
                    }
                }
                const int want = c.command < 0 ? IDM_EXIT : c.command;
                t.check(command == want, "command " + std::to_string(command) + ", wanted " + std::to_string(want));
            },
            30s);
    }
}

TEST(SnoopWindow, TheListFillsTheClientAboveAStatusLineOfOneLine) {
    Isolated::run(
        [](Isolated& t) {
            Viewer v("\\PIPE\\NOSERVER");
            if (!t.check(v.win != nullptr, "no window")) return;
            v.status_is(kWaiting);
            FONTMETRICS fm{};
            HPS hps = WinGetPS(sn.hwndStatus);
            GpiQueryFontMetrics(hps, sizeof fm, &fm);
            WinReleasePS(hps);
            const SHORT h = static_cast<SHORT>(fm.lMaxBaselineExt);
            auto placed = [&](SHORT cx, SHORT cy) {
                SWP list{}, status{};
                WinQueryWindowPos(sn.hwndList, &list);
                WinQueryWindowPos(sn.hwndStatus, &status);
                return list.x == -1 && list.y == h && list.cx == cx + 2 && list.cy == std::max<SHORT>(0, cy - h) &&
                       status.x == 0 && status.y == 0 && status.cx == cx && status.cy == h;
            };
            t.check(placed(v.win->cxClient, v.win->cyClient), "layout at the start");
            // The list has the focus once the frame is active, so the keys scroll it.
            t.check(v.pump_until([] { return WinQueryFocus(HWND_DESKTOP) == sn.hwndList; }), "focus not on the list");
            for (const auto& [cx, cy] : {std::pair<LONG, LONG>{500, 300}, {200, 25}}) {
                pm::headless::push_resize(v.win->hwndFrame, cx, cy);
                t.check(v.pump_until([&] { return v.win->cyClient < 300; }) &&
                            v.pump_until([&] { return placed(v.win->cxClient, v.win->cyClient); }),
                        "layout at " + std::to_string(cx) + "x" + std::to_string(cy) + ": client " +
                            std::to_string(v.win->cxClient) + "x" + std::to_string(v.win->cyClient));
            }
        },
        30s);
}

TEST(SnoopWindow, MarkedLinesAreDrawnRedOnCyanInTheListFont) {
    Isolated::run(
        [](Isolated& t) {
            Viewer v("\\PIPE\\NOSERVER");
            if (!t.check(v.win != nullptr, "no window")) return;
            v.status_is(kWaiting);
            v.hand_line("!alarm");
            v.hand_line("quiet");
            v.hand_line("!selected alarm");
            v.hand_line("selected quiet");
            // Each item measures its own text in the client font (every
            // character of the headless fonts is one average width wide).
            for (USHORT i : {0, 1, 3}) {
                const ULONG size =
                    LONGFROMMR(WinSendMsg(v.win->hwndClient, WM_MEASUREITEM, MPFROMSHORT(DID_LIST), MPFROMSHORT(i)));
                const std::size_t chars = std::string(i == 0 ? "!alarm" : i == 1 ? "quiet" : "selected quiet").size();
                t.check(LOUSHORT(size) == v.win->pfm->lMaxBaselineExt &&
                            HIUSHORT(size) == static_cast<USHORT>(chars * v.win->pfm->lAveCharWidth),
                        "measure of item " + std::to_string(i) + ": " + std::to_string(size));
            }
            WinSendMsg(sn.hwndList, LM_SELECTITEM, MPFROMSHORT(2), MPFROMSHORT(TRUE));
            pm::headless::clear_drawing();
            auto text_op = [&](const std::string& s) -> const DrawOp* {
                for (const DrawOp& op : pm::headless::drawing())
                    if (op.kind == DrawOp::Kind::Text && op.hwnd == sn.hwndList && op.text == s) return &op;
                return nullptr;
            };
            WinInvalidateRect(sn.hwndList, nullptr, FALSE);
            v.pump_until([&] {
                for (const char* s : {"!alarm", "quiet", "!selected alarm", "selected quiet"})
                    if (text_op(s) == nullptr) return false;
                return true;
            });
            auto fill_at = [&](const DrawOp& text) {
                LONG c = -99;
                for (const DrawOp& op : pm::headless::drawing())
                    if (op.kind == DrawOp::Kind::Fill && op.hwnd == sn.hwndList && op.rect.yBottom <= text.y &&
                        op.rect.yTop > text.y && op.rect.xLeft <= text.x && op.rect.xRight > text.x)
                        c = op.colour;
                return c;
            };
            const std::string face = sn.pfatList->szFacename;
            const DrawOp* marked = text_op("!alarm");
            if (t.check(marked != nullptr, "not drawn: !alarm")) {
                t.check(marked->colour == CLR_RED && fill_at(*marked) == CLR_CYAN, "red on cyan: !alarm");
                t.check(marked->face == face, "list font for !alarm: " + marked->face);
            }
            // A selected marked line shows the selection, so that what will be
            // copied can be seen: the list's highlight is drawn over it last.
            const DrawOp* last = nullptr;
            for (const DrawOp& op : pm::headless::drawing())
                if (op.kind == DrawOp::Kind::Text && op.hwnd == sn.hwndList && op.text == "!selected alarm") last = &op;
            if (t.check(last != nullptr, "not drawn: !selected alarm"))
                t.check(last->colour == CLR_WHITE && fill_at(*last) == CLR_DARKBLUE,
                        "selected marked line highlighted");
            const DrawOp* quiet = text_op("quiet");
            if (t.check(quiet != nullptr, "quiet not drawn")) {
                t.check(quiet->colour == CLR_BLACK && fill_at(*quiet) == CLR_WHITE, "default colours");
                t.check(quiet->face == face, "the list font for unmarked lines too: " + quiet->face);
            }
            WinSendMsg(sn.hwndList, LM_SELECTITEM, MPFROMSHORT(3), MPFROMSHORT(TRUE));
            pm::headless::clear_drawing();
            v.pump_until([&] { return text_op("selected quiet") != nullptr; });
            const DrawOp* sel = text_op("selected quiet");
            if (t.check(sel != nullptr, "selected line not drawn"))
                t.check(sel->colour == CLR_WHITE && fill_at(*sel) == CLR_DARKBLUE, "selection highlighting");
        },
        60s);
}

TEST(SnoopWindow, TheReaderShowsEveryConnectionStateAndEachGreeting) {
    Isolated::run(
        [](Isolated& t) {
            const char* pipe = "\\PIPE\\CYCLE";
            Viewer v(pipe);
            if (!t.check(v.win != nullptr, "no window")) return;
            t.check(v.status_is(kWaiting), "absent: " + v.status());

            // Busy: another viewer has the only instance; then it leaves.
            auto owned = std::make_unique<pm::pipes::Server>();
            pm::pipes::Server& server = *owned;
            std::string why;
            // Two instances, so that a reconnection never waits for the
            // server to notice that the viewer's last connection ended.
            t.check(server.create(pipe, 2, why) == 0, why);
            const int others[] = {connect_raw(pipe), connect_raw(pipe)};
            int other_ends[] = {-1, -1};
            for (int& e : other_ends) e = accepted(v, server);
            t.check(v.status_is(kBusy), "busy: " + v.status());
            for (int i = 0; i < 2; ++i) {
                ::close(other_ends[i]);
                ::close(others[i]);
                server.released();
            }
            int viewer_end = -1;
            t.check((viewer_end = accepted(v, server)) >= 0, "viewer never connected");
            send_text(viewer_end, "Welcome to node 1");
            t.check(v.status_is("Welcome to node 1"), "greeting: " + v.status());

            // Messages: line feeds at the end go, carriage returns stay, a
            // zero byte shows as a substitute character with the rest after it.
            send_text(viewer_end, "two feeds\n\n");
            send_text(viewer_end, "\n");
            send_text(viewer_end, "dos line\r\n");
            send_text(viewer_end, "");  // an empty message is no line
            send_text(viewer_end, std::string("bin\x01\xfe\0tail", 10));
            send_text(viewer_end, "!alarm");
            send_text(viewer_end, std::string(511, 'y'));  // the longest message read whole
            t.check(v.pump_until([&] { return v.count() == 6; }), "6 lines, got " + std::to_string(v.count()));
            t.check(v.item(5) == std::string(511, 'y'), "a message of 511 bytes: " + std::to_string(v.item(5).size()));
            t.check(v.item(0) == "two feeds" && v.item(1).empty() && v.item(2) == "dos line\r" &&
                        v.item(3) == "bin\x01\xfe\x1Atail" && v.item(4) == "!alarm" && v.handle(4) == 1,
                    "lines: " + v.item(0) + "|" + v.item(1) + "|" + v.item(2) + "|" + v.item(3));

            // The server drops the connection: broken pipe, then a new greeting.
            ::close(viewer_end);
            server.released();
            t.check(v.status_is(kBroken), "broken: " + v.status());
            t.check((viewer_end = accepted(v, server)) >= 0, "no reconnect");
            // A greeting longer than 255 bytes shows its first 255.
            const std::string second = "Second session " + std::string(300, 'g');
            send_text(viewer_end, second);
            t.check(v.status_is(second.substr(0, 255)), "second greeting: " + std::to_string(v.status().size()));

            // Another read error (a message of 512 bytes, one too long): the pipe is
            // closed and opened again without a status text.
            v.statuses.clear();
            send_text(viewer_end, std::string(512, 'x'));
            int third = -1;
            t.check(v.pump_until([&] {
                if (third < 0) {
                    third = server.accept_client();
                    if (third >= 0) send_text(third, "Third session");
                }
                return v.status() == "Third session";
            }),
                    "third greeting: " + v.status());
            // No "Broken pipe" text; the reopened pipe shows the waiting text
            // until the greeting comes, as every new connection does.
            t.check(join(v.statuses) == "[" + second.substr(0, 255) + "][" + kWaiting + "][Third session]",
                    "statuses " + join(v.statuses));
            t.check(v.count() == 6, "the long message is not shown");
            ::close(viewer_end);
            server.released();
            // A history is kept across connections.
            send_text(third, "after");
            t.check(v.pump_until([&] { return v.count() == 7; }) && v.item(0) == "two feeds", "kept history");

            // The server ends: broken pipe, then waiting for a server again.
            ::close(third);
            server.released();
            owned.reset();
            t.check(v.status_is(kBroken), "broken at the end: " + v.status());
            t.check(v.status_is(kWaiting), "waiting again: " + v.status());
        },
        60s);
}

TEST(SnoopWindow, APipeBusyForTenSecondsGoesBackToWaiting) {
    Isolated::run(
        [](Isolated& t) {
            const char* pipe = "\\PIPE\\BUSY";
            auto server = std::make_unique<pm::pipes::Server>();
            int other = -1, other_end = -1;
            Viewer v(pipe, [&] {
                std::string why;
                t.check(server->create(pipe, 1, why) == 0, why);
                other = connect_raw(pipe);
                other_end = server->accept_client();
            });
            if (!t.check(v.win != nullptr && other_end >= 0, "no window or no blocker")) return;
            t.check(v.status_is(kBusy), "busy: " + v.status());
            const auto start = Clock::now();
            t.check(v.pump_until([&] { return v.status() == kWaiting; }, 15s), "never back to waiting");
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            t.check(waited >= 9000, "back to waiting after " + std::to_string(waited) + " ms");
            t.check(v.status_is(kBusy), "busy again: " + v.status());
            t.check(join(v.statuses) == "[Initializing][" + std::string(kBusy) + "][" + kWaiting + "][" + kBusy + "]",
                    join(v.statuses));
            // The instance comes free: the viewer gets it.
            ::close(other_end);
            ::close(other);
            server->released();
            const int mine = accepted(v, *server);
            t.check(mine >= 0, "no connection");
            send_text(mine, "free at last");
            t.check(v.status_is("free at last"), v.status());
        },
        60s);
}

TEST(SnoopWindow, ARefusedPipeNameShowsTheFatalBoxAndEndsTheProgram) {
    struct Case {
        const char* pipe;
        const char* text;
    };
    const Case cases[] = {
        {"\\PIPE\\..\\..\\etc", "SYS0123: Error opening named pipe\n"},
        {"C:\\SNOOP.LOG", "SYS0123: Error opening named pipe\n"},
        {"\\PIPE\\", "SYS0123: Error opening named pipe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        Isolated::run(
            [&](Isolated& t) {
                Viewer v(c.pipe);
                if (!t.check(v.win != nullptr, "no window")) return;
                t.check(v.pump_until([&] { return v.quit; }), "the program did not end");
                const auto& boxes = pm::headless::boxes();
                if (!t.check(boxes.size() == 1, "boxes: " + std::to_string(boxes.size()))) return;
                t.check(boxes[0].caption == "FATAL ERROR" && boxes[0].text == c.text,
                        boxes[0].caption + "|" + boxes[0].text);
                t.check(boxes[0].style == (MB_OK | MB_ICONHAND | MB_SYSTEMMODAL), "style");
                t.check(boxes[0].owner_window == v.win->hwndFrame, "owner");
            },
            30s);
    }
    // A name too long for a socket address.
    Isolated::run(
        [](Isolated& t) {
            const std::string pipe = "\\PIPE\\" + std::string(240, 'n');
            Viewer v(pipe.c_str());
            t.check(v.pump_until([&] { return v.quit; }), "the program did not end");
            t.check(!pm::headless::boxes().empty() &&
                        pm::headless::boxes()[0].text == "SYS0206: Error opening named pipe\n",
                    pm::headless::boxes().empty() ? "no box" : pm::headless::boxes()[0].text);
        },
        30s);
}

TEST(SnoopWindow, TheCriticalSectionFreezesTheReaderAtShutdown) {
    Isolated::run(
        [](Isolated& t) {
            const char* pipe = "\\PIPE\\FREEZE";
            auto server = std::make_unique<pm::pipes::Server>();
            Viewer v(pipe, serving_one(t, *server, pipe));
            if (!t.check(v.win != nullptr, "no window")) return;
            const int end = greeted(t, v, *server);
            if (end < 0) return;
            send_text(end, "before");
            t.check(v.pump_until([&] { return v.count() == 1; }), "first line");
            // The program's end: the critical section, then the windows go.
            DosEnterCritSec();
            for (int i = 0; i < 20; ++i) send_text(end, "frozen " + std::to_string(i));
            DosSleep(300);
            QMSG q;
            t.check(!WinPeekMsg(v.win->app->hab, &q, NULLHANDLE, UM_LINE, UM_STATUS, PM_NOREMOVE),
                    "the reader posted while frozen");
            t.check(v.count() == 1, "lines came while frozen");
            TermApp(v.win);
            v.win = nullptr;
            DosSleep(300);  // the reader, frozen, touches no destroyed window
        },
        30s);
}

// The critical section stops the reader only when it calls into the layer;
// between two calls (trimming a line, copying it) it runs on. Leaving the
// critical section after the windows are gone lets it run on at length: it
// must use nothing of the freed window record.
TEST(SnoopWindow, AReaderRunningOnAfterTheWindowsAreGoneUsesNothingOfThem) {
    Isolated::run(
        [](Isolated& t) {
            const char* pipe = "\\PIPE\\RUNON";
            auto server = std::make_unique<pm::pipes::Server>();
            Viewer v(pipe, serving_one(t, *server, pipe));
            if (!t.check(v.win != nullptr, "no window")) return;
            const int end = greeted(t, v, *server);
            if (end < 0) return;
            DosEnterCritSec();
            for (int i = 0; i < 5; ++i) send_text(end, "after the end " + std::to_string(i));
            TermApp(v.win);
            v.win = nullptr;
            DosExitCritSec();
            // Each hand-off takes semPost; clearing it lets the next one come.
            for (int i = 0; i < 3; ++i) {
                const auto limit = Clock::now() + 10s;
                while (post_clear() && Clock::now() < limit) DosSleep(1);
                if (!t.check(!post_clear(), "hand-off " + std::to_string(i))) return;
                DosSemClear(&sn.semPost);
            }
        },
        30s);
}

TEST(SnoopWindow, ServersThatNeverWriteOrFloodDoNotHoldUpTheWindow) {
    Isolated::run(
        [](Isolated& t) {
            const char* pipe = "\\PIPE\\ODD";
            auto server = std::make_unique<pm::pipes::Server>();
            Viewer v(pipe, serving_one(t, *server, pipe));
            if (!t.check(v.win != nullptr, "no window")) return;
            const int silent = accepted(v, *server);
            t.check(silent >= 0, "no connection");
            // Connected, never written to: the window still takes its messages.
            v.pump_for(200ms);
            t.check(v.hand_line("typed meanwhile") && v.count() == 1, "window held up by a silent server");
            ::close(silent);
            server->released();
            t.check(v.status_is(kBroken), v.status());
            const int flood = accepted(v, *server);
            t.check(flood >= 0, "no reconnection");
            send_text(flood, "flood");
            // More than the socket holds: the server waits for the viewer.
            std::thread writer([flood] {
                for (int i = 0; i < 20000; ++i) {
                    const std::string line = "flood line " + std::to_string(i);
                    while (::send(flood, line.data(), line.size(), MSG_NOSIGNAL) < 0 && errno == EAGAIN) DosSleep(1);
                }
            });
            t.check(v.pump_until([&] { return v.count() == 100 && v.item(99) == "flood line 19999"; }, 60s),
                    "flood: " + v.item(99));
            writer.join();
            bool in_order = true;
            for (int i = 0; i < 100; ++i) in_order = in_order && v.item(i) == "flood line " + std::to_string(19900 + i);
            t.check(in_order, "the last 100 lines in order");
        },
        90s);
}

// Sockets that are there but serve no snoop text: each has its own status
// text, and the viewer goes on waiting (a real server later is taken).
TEST(SnoopWindow, APipeOfAnotherKindOrAServerThatNeverAnswersHasItsOwnStatus) {
    Isolated::run(
        [](Isolated& t) {
            const char* pipe = "\\PIPE\\WRONG";
            int stream = -1;
            std::string path;
            Viewer v(pipe, [&] {
                // A stream socket where the pipe should be.
                t.check(pm::pipes::prepare_socket_path(pipe, path) == 0, "path");
                stream = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un a{};
                a.sun_family = AF_UNIX;
                std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
                t.check(::bind(stream, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(stream, 4) == 0,
                        "stream socket");
            });
            if (!t.check(v.win != nullptr, "no window")) return;
            t.check(v.status_is(kNotSnoopPipe), "another kind: " + v.status());
            // It goes; a server comes that takes connections but never answers.
            ::close(stream);
            ::unlink(path.c_str());
            pm::pipes::Server server;
            std::string why;
            t.check(server.create(pipe, 8, why) == 0, why);
            const auto start = Clock::now();
            t.check(v.pump_until([&] { return v.status() == kNoAnswer; }, 30s), "no answer: " + v.status());
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            t.check(waited >= 9000, "no answer after " + std::to_string(waited) + " ms");
            t.check(join(v.statuses) ==
                        "[Initializing][" + std::string(kNotSnoopPipe) + "][" + kWaiting + "][" + kNoAnswer + "]",
                    join(v.statuses));
            // It starts answering: the viewer's next connection gets the
            // greeting (those it gave up meanwhile get it too, unread).
            std::vector<int> ends;
            t.check(v.pump_until([&] {
                for (int next; (next = server.accept_client()) >= 0;) {
                    ends.push_back(next);
                    send_text(next, "answering now");
                }
                return v.status() == "answering now";
            }),
                    "greeting: " + v.status());
        },
        60s);
}

}  // namespace
