// The viewers connected to the snoop pipe: each gets the greeting as its
// first message, then every line, in order, through a queue of its own.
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
    // Messages a viewer may have waiting before the input is held back.
    static constexpr std::size_t kQueueLimit = 4096;
    // A viewer that takes nothing for this long with a full queue is let go.
    static constexpr std::chrono::seconds kStallLimit{30};

    Viewers(pm::pipes::Server& server, std::string greeting) : server_(server), greeting_(std::move(greeting)) {}
    ~Viewers();

    // Every viewer gets the message after what it has waiting.
    void broadcast(const std::string& message);
    // True while some viewer's queue is full: the caller reads no input then.
    bool full() const;
    bool idle() const;   // nothing waits to be sent
    std::size_t count() const { return clients_.size(); }

    // Descriptors to wait on (the listening one while an instance is free).
    void add_poll_fds(std::vector<pollfd>& fds) const;
    // After the wait: accept, send, drop viewers that left or stalled.
    void service(const std::vector<pollfd>& fds);
    void disconnect_all();

private:
    struct Client {
        int fd = -1;
        std::deque<std::string> queue;
        std::chrono::steady_clock::time_point last_progress;
    };
    void accept_new();
    bool flush(Client& c);   // false: the viewer is gone
    void drop(std::size_t i);

    pm::pipes::Server& server_;
    std::string greeting_;
    std::vector<Client> clients_;
};

}  // namespace snoopserve
