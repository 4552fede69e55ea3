// Named pipes as this system keeps them on Linux: a pipe name "\PIPE\NAME"
// is a Unix domain socket of type SOCK_SEQPACKET (one record per message) in
// a per-user directory. This part needs no window system, so the pipe server
// program links it alone; the client calls (DosOpen and the rest) build on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pm::pipes {

// OS/2 result codes of pipe operations.
inline constexpr std::uint16_t kOk = 0;
inline constexpr std::uint16_t kPathNotFound = 3;   // ERROR_PATH_NOT_FOUND: no server
inline constexpr std::uint16_t kAccessDenied = 5;   // ERROR_ACCESS_DENIED: directory not ours
inline constexpr std::uint16_t kInvalidName = 123;  // ERROR_INVALID_NAME: not a pipe name
inline constexpr std::uint16_t kNameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE

// The directory of this user's pipes: $XDG_RUNTIME_DIR/pipe when that
// variable names an absolute path, else /tmp/pipe-<uid>.
std::string pipe_directory();

// Creates the pipe directory (mode 0700) when it is missing and checks that
// it is a real directory of this user. kOk, or kAccessDenied when it is a
// link, not a directory, or owned by someone else, or cannot be made.
std::uint16_t ensure_pipe_directory(const std::string& dir);

// Maps a pipe name to its socket path: the part after "\PIPE\" (any case,
// "\" or "/" as separators) folded to lower case, "\" as "/", below the pipe
// directory. Names outside "\PIPE\", or with an empty, "." or ".." component,
// give kInvalidName; a path too long for a socket address gives kNameTooLong.
std::uint16_t socket_path(std::string_view pipe_name, std::string& path);

// Both steps: the directory made and checked, and the socket path. Nested
// names ("\PIPE\BBS\NODE1") get their subdirectories, made the same way.
std::uint16_t prepare_socket_path(std::string_view pipe_name, std::string& path);

// Waits until a socket is made or renamed under the pipe's name, or at most
// `limit_ms` milliseconds: true when one came, false when the time ran out
// (or the name is no pipe name, or its directory cannot be watched; the
// caller then has waited the time all the same). Costs nothing while it waits.
bool wait_for_socket(std::string_view pipe_name, int limit_ms);

// The server side of one pipe name: a listening socket that accepts viewers
// up to an instance count. While all instances are taken the pipe is busy:
// a client's connection attempt is refused at once with "would block", which
// the client reports as ERROR_PIPE_BUSY. A socket file left behind by a
// server that is gone is replaced; one that a live server listens on is not.
// The socket appears under the pipe's name only once it listens.
class Server {
public:
    Server() = default;
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Creates the pipe. kOk, or an OS/2 code (as for socket_path, or
    // kAccessDenied when the name is taken by a running server or the
    // socket cannot be made); `why` then says what went wrong.
    std::uint16_t create(std::string_view pipe_name, unsigned instances, std::string& why);
    // The listening descriptor, to wait on for new clients while an instance
    // is free (while busy it stays readable: our own entry waits in it).
    int listen_fd() const { return listen_fd_; }
    bool busy() const { return connected_ >= instances_; }
    const std::string& path() const { return path_; }

    // Accepts one waiting client: its descriptor, or -1 when none waits.
    // The caller reports every accepted client that ends with released().
    int accept_client();
    // A connected client is gone; its instance is free again.
    void released();
    unsigned connected() const { return connected_; }

private:
    void set_busy(bool busy);
    std::uint16_t check_name_free(std::string& why) const;
    std::string temporary_name() const;
    bool move_into_place(const std::string& temporary, std::string& why);
    std::uint16_t give_up(const std::string& bound);

    int listen_fd_ = -1;
    int placeholder_fd_ = -1;  // our own pending connection that fills the queue while busy
    std::string path_;
    unsigned instances_ = 1;
    unsigned connected_ = 0;
    unsigned long inode_ = 0;  // of our socket file, once in place
};

}  // namespace pm::pipes
