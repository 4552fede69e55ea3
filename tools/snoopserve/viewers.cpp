// The connected viewers and their queues: see viewers.h.
#include "viewers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace snoopserve {

Viewers::~Viewers() { disconnect_all(); }

void Viewers::broadcast(const std::string& message) {
    for (Client& c : clients_) c.queue.push_back(message);
}

bool Viewers::full() const {
    for (const Client& c : clients_)
        if (c.queue.size() >= kQueueLimit) return true;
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
        short events = POLLRDHUP;
        if (!c.queue.empty()) events |= POLLOUT;
        fds.push_back(pollfd{c.fd, events, 0});
    }
}

void Viewers::accept_new() {
    for (;;) {
        const int fd = server_.accept_client();
        if (fd < 0) return;
        Client c;
        c.fd = fd;
        c.queue.push_back(greeting_);
        c.last_progress = std::chrono::steady_clock::now();
        clients_.push_back(std::move(c));
    }
}

bool Viewers::flush(Client& c) {
    while (!c.queue.empty()) {
        const std::string& m = c.queue.front();
        const ssize_t n = ::send(c.fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return true;
            return false;
        }
        c.queue.pop_front();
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
    for (std::size_t i = clients_.size(); i-- > 0;) {
        Client& c = clients_[i];
        short revents = 0;
        for (const pollfd& p : fds)
            if (p.fd == c.fd) revents = p.revents;
        // A viewer never writes: anything readable is its end.
        const bool gone = (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 || !flush(c);
        const bool stalled = c.queue.size() >= kQueueLimit && now - c.last_progress > kStallLimit;
        if (gone || stalled) drop(i);
    }
}

void Viewers::disconnect_all() {
    while (!clients_.empty()) drop(clients_.size() - 1);
}

}  // namespace snoopserve
