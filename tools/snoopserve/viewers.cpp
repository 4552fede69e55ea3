// The connected viewers and their queues: see viewers.h.
#include "viewers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace snoopserve {

// Keeps one bounded queue per connected viewer and sends from it without blocking. A broadcast
// copies the message into each queue; after the caller's poll, service accepts newcomers, flushes
// the queues and drops viewers that left or stalled. Queue byte counts drive both the hold-back
// signal and the stall check.
Viewers::Queue::Queue(std::string greeting) {
    bytes_ = cost(greeting);
    messages_.push_back(std::move(greeting));
}

void Viewers::Queue::push(const std::string& message) {
    if (bytes_ + cost(message) > kQueueBytes) {
        // The oldest lines go; the greeting and the marker stay in front.
        const std::size_t keep = (greeting_waits_ ? 1 : 0) + (marker_waits_ ? 1 : 0);
        // For example, after a greeting of 8 bytes (cost 72), 1823 lines of 511 bytes (cost 575
        // each) make 1048297. One more would pass 1048576, so the oldest line goes and a marker
        // for 1 line takes its place.
        while (messages_.size() > keep && bytes_ + cost(message) > kQueueBytes) {
            const auto oldest = messages_.begin() + static_cast<long>(keep);
            bytes_ -= cost(*oldest);
            messages_.erase(oldest);
            ++dropped_;
        }
        // Looked up only after the loop, since erasing from a deque invalidates iterators.
        const auto at = messages_.begin() + (greeting_waits_ ? 1 : 0);
        if (marker_waits_) {
            // The new count can make the text longer, so the old cost comes off before the rewrite
            // and the new one goes on after.
            bytes_ -= cost(*at);
            *at = marker(dropped_);
            bytes_ += cost(*at);
        } else if (dropped_ != 0) {
            bytes_ += cost(*messages_.insert(at, marker(dropped_)));
            marker_waits_ = true;
        }
    }
    bytes_ += cost(message);
    messages_.push_back(message);
}

void Viewers::Queue::pop() {
    bytes_ -= cost(messages_.front());
    messages_.pop_front();
    if (greeting_waits_) {
        greeting_waits_ = false;
    } else if (marker_waits_) {
        marker_waits_ = false;
        // The next marker counts only lines lost after this one was sent.
        dropped_ = 0;
    }
}

std::string Viewers::marker(std::size_t dropped) {
    return "!snoopserve: " + std::to_string(dropped) + (dropped == 1 ? " line" : " lines") +
           " left out here; this viewer fell behind";
}

Viewers::~Viewers() { disconnect_all(); }

void Viewers::broadcast(const std::string& message) {
    for (Client& c : clients_) c.queue.push(message);
}

bool Viewers::full() const {
    for (const Client& c : clients_)
        if (c.queue.bytes() > kHoldBytes) return true;
    return false;
}

bool Viewers::idle() const {
    for (const Client& c : clients_)
        if (!c.queue.empty()) return false;
    return true;
}

void Viewers::add_poll_fds(std::vector<pollfd>& fds) const {
    if (!server_.busy()) fds.push_back(pollfd{server_.listen_fd(), POLLIN, 0});
    for (const Client& c : clients_) {
        // Asked for even with an empty queue, so that a quiet viewer's leaving still wakes the
        // poll.
        short events = POLLRDHUP;
        if (!c.queue.empty()) events |= POLLOUT;
        fds.push_back(pollfd{c.fd, events, 0});
    }
}

void Viewers::accept_new() {
    for (;;) {
        const int fd = server_.accept_client();
        if (fd < 0) return;
        clients_.push_back(Client{fd, Queue(greeting_), std::chrono::steady_clock::now()});
    }
}

bool Viewers::flush(Client& c) {
    while (!c.queue.empty()) {
        const std::string& m = c.queue.front();
        const ssize_t n = ::send(c.fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The socket is full: the message stays in front for the next round.
            if (errno == EAGAIN) return true;
            return false;
        }
        c.queue.pop();
        c.last_progress = std::chrono::steady_clock::now();
    }
    return true;
}

void Viewers::drop(std::size_t i) {
    ::close(clients_[i].fd);
    clients_.erase(clients_.begin() + static_cast<long>(i));
    server_.released();
}

void Viewers::service(const std::vector<pollfd>& fds) {
    for (const pollfd& p : fds)
        if (p.fd == server_.listen_fd() && (p.revents & POLLIN)) accept_new();
    const auto now = std::chrono::steady_clock::now();
    // Backwards, because drop erases entry i and shifts only those after it, already handled.
    for (std::size_t i = clients_.size(); i-- > 0;) {
        Client& c = clients_[i];
        short revents = 0;
        // Matched by descriptor, not index: a viewer accepted just above has no entry, keeps
        // revents 0 and is still flushed.
        for (const pollfd& p : fds)
            if (p.fd == c.fd) revents = p.revents;
        // A viewer never writes: anything readable is its end.
        const bool gone = (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 || !flush(c);
        const bool stalled = c.queue.bytes() > kHoldBytes && now - c.last_progress > kStallLimit;
        if (gone || stalled) drop(i);
    }
}

void Viewers::disconnect_all() {
    while (!clients_.empty()) drop(clients_.size() - 1);
}

}  // namespace snoopserve
