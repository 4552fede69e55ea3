// The pipe reader thread and its hand-off to the main window: static buffers,
// one text at a time, released by the window clearing semPost.
#include "scryvel/reader.h"

#include <algorithm>
#include <cstring>

#include "pm/pipes.h"

#include "framework/report.h"
#include "scryvel/snoop_instance.h"

namespace {

constexpr std::size_t kStackSize = 2048;
constexpr std::size_t kLineSize = 512;
constexpr std::size_t kGreetingSize = 256;
constexpr ULONG kBusyWaitMs = 10000;
constexpr ULONG kRetryMs = 1;  // an empty message: read again
constexpr ULONG kRecycleMs = 100;
// A connected server has this long to send its greeting.
constexpr ULONG kGreetingWaitMs = 10000;
// While no server is there the thread waits for the pipe's socket to appear,
// and tries again after 20 ms, then less and less often, at least every second.
constexpr int kFirstRetryMs = 20;
constexpr int kLongestRetryMs = 1000;

constexpr const char* kWaiting = "Waiting for a snoop server to connect";
constexpr const char* kBusy = "Pipe is busy.  Waiting";
constexpr const char* kBroken = "Broken pipe.  Recycling.";
constexpr const char* kOpenFailed = "Error opening named pipe\n";
constexpr const char* kNotSnoopPipe = "Pipe is not a snoop pipe.  Waiting";
constexpr const char* kNoAnswer = "Server does not answer.  Waiting";

// The thread's own data: it owns the buffers between hand-offs. It keeps
// the frame's handle and the hand-off semaphore itself rather than the
// window record, which goes when the windows go at the program's end: the
// critical section stops the thread only at its next call into the layer.
char szReaderPipe[kPipeNameSize];
HWND hwndReaderFrame;
HSEM hsemReaderPost;
BYTE abStack[kStackSize];
char achLine[kLineSize];
char achStatus[kLineSize];
char achGreeting[kGreetingSize];
char achMessage[kLineSize];
HFILE hPipe;

// Waits until the window has used the previous text, then hands over this one.
void Hand(char* buffer, const char* text, USHORT msg) {
    DosSemRequest(hsemReaderPost, SEM_INDEFINITE_WAIT);
    const std::size_t length = ::strnlen(text, kLineSize - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    WinPostMsg(hwndReaderFrame, msg, MPFROMP(buffer), nullptr);
}

void PostLine(const char* text) { Hand(achLine, text, UM_LINE); }
void PostStatus(const char* text) { Hand(achStatus, text, UM_STATUS); }

[[noreturn]] void PostFatal(const char* text, USHORT code) {
    WinPostMsg(hwndReaderFrame, UM_FATAL, MPFROMP(text), MPFROMSHORT(code));
    DosExit(EXIT_THREAD, 0);
}

USHORT OpenPipe() {
    USHORT action = 0;
    return DosOpen(szReaderPipe, &hPipe, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                   OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0);
}

// A zero byte inside a text would end it there: it is shown as a substitute
// character instead, so nothing after it is lost.
void MarkZeroBytes(char* text, USHORT cb) {
    for (USHORT i = 0; i < cb; ++i)
        if (text[i] == '\0') text[i] = '\x1A';
}

// Reads the server's messages until the connection ends.
void ReadMessages() {
    for (;;) {
        USHORT cb = 0;
        const USHORT rc = DosRead(hPipe, achMessage, kLineSize - 1, &cb);
        if (rc == NO_ERROR && cb != 0) {
            while (cb != 0 && achMessage[cb - 1] == '\n') --cb;
            MarkZeroBytes(achMessage, cb);
            achMessage[cb] = '\0';
            PostLine(achMessage);
        } else if (rc == NO_ERROR) {
            DosSleep(kRetryMs);
        } else {
            if (rc == ERROR_BROKEN_PIPE || rc == ERROR_PIPE_NOT_CONNECTED) PostStatus(kBroken);
            DosClose(hPipe);
            DosSleep(kRecycleMs);
            return;
        }
    }
}

// Waits before the next attempt to connect: until the pipe's socket appears,
// or the retry time (which grows, up to a second) has passed.
void WaitForServer(int& retry_ms) {
    pm::pipes::wait_for_socket(szReaderPipe, retry_ms);
    retry_ms = std::min(retry_ms * 2, kLongestRetryMs);
}

void ReaderThread() {
    bool fWaitingShown = false;
    // A status text of a pipe that is there but serves no snoop text; the
    // waiting text replaces it once the pipe is gone.
    const char* pszNotice = nullptr;
    int retry_ms = kFirstRetryMs;
    for (;;) {
        USHORT rc = OpenPipe();
        while (rc == ERROR_PIPE_BUSY) {
            PostStatus(kBusy);
            pszNotice = nullptr;
            rc = DosWaitNmPipe(szReaderPipe, kBusyWaitMs);
            if (rc == ERROR_SEM_TIMEOUT) {
                rc = ERROR_PATH_NOT_FOUND;
                fWaitingShown = false;
                break;
            }
            if (rc == NO_ERROR) rc = OpenPipe();
        }
        if (rc == ERROR_BAD_PIPE) {
            // A socket of another kind under the pipe's name.
            if (pszNotice != kNotSnoopPipe) PostStatus(kNotSnoopPipe);
            pszNotice = kNotSnoopPipe;
            fWaitingShown = true;
            WaitForServer(retry_ms);
            continue;
        }
        if (rc != NO_ERROR && rc != ERROR_PATH_NOT_FOUND) PostFatal(kOpenFailed, rc);
        // The waiting text once per attempt to connect, and in place of a
        // notice that no longer holds (a server that did not answer may
        // answer this new connection: its notice stays while it is tried).
        if (!fWaitingShown || (pszNotice != nullptr && (rc != NO_ERROR || pszNotice != kNoAnswer))) {
            PostStatus(kWaiting);
            fWaitingShown = true;
            pszNotice = nullptr;
        }
        if (rc != NO_ERROR) {
            WaitForServer(retry_ms);
            continue;
        }

        DosSetNmPHandState(hPipe, NP_READMODE_MESSAGE | NP_WAIT);
        if (pm::WaitPipeMessage(hPipe, kGreetingWaitMs) == ERROR_SEM_TIMEOUT) {
            // Connected, but the server never took the connection up.
            DosClose(hPipe);
            if (pszNotice != kNoAnswer) PostStatus(kNoAnswer);
            pszNotice = kNoAnswer;
            WaitForServer(retry_ms);
            continue;
        }
        fWaitingShown = false;
        pszNotice = nullptr;
        retry_ms = kFirstRetryMs;
        // The greeting; when nothing came, the last connection's stays.
        USHORT cb = 0;
        DosRead(hPipe, achGreeting, kGreetingSize - 1, &cb);
        if (cb != 0) {
            MarkZeroBytes(achGreeting, cb);
            achGreeting[cb] = '\0';
        }
        PostStatus(achGreeting);
        ReadMessages();
    }
}

}  // namespace

int StartReader(APPWIN* win) {
    SNOOP* psn = static_cast<SNOOP*>(win->pUser);
    std::memcpy(szReaderPipe, psn->szPipe, sizeof szReaderPipe);
    szReaderPipe[sizeof szReaderPipe - 1] = '\0';
    hwndReaderFrame = win->hwndFrame;
    hsemReaderPost = &psn->semPost;
    TID tid = 0;
    const USHORT rc = DosCreateThread(ReaderThread, &tid, abStack + sizeof abStack);
    if (rc != NO_ERROR) {
        FatalBox(win, "Unable to create a needed thread.\nErrorcode=0x%04x", rc);
        return 0;
    }
    return 1;
}
