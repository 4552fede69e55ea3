// The viewers connected to the snoop pipe: each gets the greeting as its
// first message, then every line, in order, through a queue of its own.
// A queue never holds more than kQueueBytes: a viewer that falls that far
// behind loses its oldest lines, and one marker line in their place says how
// many it lost.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "pm/pipes.h"

struct pollfd;

namespace snoopserve {

class Viewers {
public:
    // What a queue may hold; each message counts with kMessageCost bytes
    // more for its keeping, so a flood of empty lines is bounded too.
    static constexpr std::size_t kQueueBytes = 1u << 20;
    static constexpr std::size_t kMessageCost = 64;
    // Above this the caller holds back input it can hold (standard input).
    static constexpr std::size_t kHoldBytes = 256u << 10;
    // A viewer that takes nothing for this long with a full queue is let go.
    static constexpr std::chrono::seconds kStallLimit{30};

    Viewers(pm::pipes::Server& server, std::string greeting) : server_(server), greeting_(std::move(greeting)) {}
    ~Viewers();

    // Every viewer gets the message after what it has waiting.
    void broadcast(const std::string& message);
    // True while some viewer's queue holds more than kHoldBytes.
    bool full() const;
    bool idle() const;  // nothing waits to be sent
    std::size_t count() const { return clients_.size(); }

    // Descriptors to wait on (the listening one while an instance is free).
    void add_poll_fds(std::vector<pollfd>& fds) const;
    // After the wait: accept, send, drop viewers that left or stalled.
    void service(const std::vector<pollfd>& fds);
    void disconnect_all();

    // The marker line that stands for `dropped` lines a viewer lost.
    static std::string marker(std::size_t dropped);

    // A queue of one viewer; public so that it can be tested without a socket.
    class Queue {
    public:
        explicit Queue(std::string greeting);
        // Adds a message at the end, dropping the oldest lines (never the
        // greeting) when it would hold more than kQueueBytes.
        void push(const std::string& message);
        bool empty() const { return messages_.empty(); }
        const std::string& front() const { return messages_.front(); }
        void pop();
        std::size_t bytes() const { return bytes_; }
        std::size_t size() const { return messages_.size(); }

    private:
        static std::size_t cost(const std::string& m) { return m.size() + kMessageCost; }
        std::deque<std::string> messages_;
        std::size_t bytes_ = 0;
        bool greeting_waits_ = true;  // the greeting is at the front, unsent
        bool marker_waits_ = false;   // a marker follows it (or is at the front)
        std::size_t dropped_ = 0;     // lines the waiting marker stands for
    };

private:
    struct Client {
        int fd = -1;
        Queue queue;
        std::chrono::steady_clock::time_point last_progress;
    };
    void accept_new();
    bool flush(Client& c);  // false: the viewer is gone
    void drop(std::size_t i);

    pm::pipes::Server& server_;
    std::string greeting_;
    std::vector<Client> clients_;
};

}  // namespace snoopserve
