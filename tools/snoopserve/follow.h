// Following a growing file as "tail -F" does: new bytes as they are written,
// from the start again after the file was truncated, and the new file after
// it was replaced (rotated away and made again), waiting while it is missing.
#pragma once

#include <string>
#include <sys/types.h>

namespace snoopserve {

class FileFollower {
public:
    explicit FileFollower(std::string path) : path_(std::move(path)) {}
    ~FileFollower();
    FileFollower(const FileFollower&) = delete;
    FileFollower& operator=(const FileFollower&) = delete;

    // Opens the file and skips what it holds now: only what is written from
    // now on is followed. False (with a message in `note`) when it is not
    // there yet; poll() keeps looking for it.
    bool start(std::string& note);
    // At most this much is read in one call, whatever the file does.
    static constexpr std::size_t kStep = 65536;

    // Reads what was added since the last call into `out`, at most kStep
    // bytes. Sets `note` to a message for the operator when the file was
    // truncated, replaced, vanished or came back; `restarted` when the bytes
    // in `out` after `restart_at` come from a new file or from its start
    // again (so a line left open before belongs to the old content). True
    // when the step was used up, so more may be waiting.
    bool poll(std::string& out, std::string& note, bool& restarted, std::size_t& restart_at);
    // Whether the file followed is a regular file (not a device or a FIFO).
    bool regular() const { return regular_; }

private:
    bool open_current(bool at_end);
    // Reads until the file has nothing more or `budget` is used up (it is
    // lowered by what was read); true when the budget ran out.
    bool read_some(std::string& out, std::size_t& budget);

    std::string path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    off_t offset_ = 0;
    bool missing_reported_ = false;
    bool regular_ = false;
};

}  // namespace snoopserve
