// The output handles of one run. Text outputs are DOS text streams (LF written
// as CR LF); binary outputs are file handles created after deleting any old
// file of the name. A handle that is not open is skipped by every writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "grimvale/short_copy.h"

namespace grimvale {

// The block an output collects its bytes in before handing them to the file.
// Blocks come from one region allocated for all of a run's outputs together
// (one large page where the system gives one), so that filling them costs
// few page faults; a block more than the region holds is allocated alone.
class OutputBlock {
 public:
  static constexpr std::size_t kSize = 128 * 1024;

  OutputBlock() = default;
  ~OutputBlock() { release(); }
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;

  // Takes a block (its bytes undefined); nothing when one is held.
  void acquire();
  // Gives the block back; nothing when none is held.
  void release();
  char* data() const { return data_; }
  // kSize while a block is held, else 0.
  std::size_t size() const { return data_ != nullptr ? kSize : 0; }

 private:
  char* data_ = nullptr;
  int slot_ = -1;  // of the shared region, or -1 for a block allocated alone
};

// A DOS text output: each LF written becomes CR LF in the file. The text is
// collected in a block of its own and handed to the file when the block is
// full and on close, each hand-over one file change for the fault seam (as a
// text stream's flush is), without a stream's layers for every line.
class TextOutput {
 public:
  TextOutput() = default;
  // An output that writes through a stream as it is, LF unchanged (tests).
  explicit TextOutput(std::FILE* through) : through_(through) {}
  ~TextOutput() { close(); }
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Opens for writing, truncating an old file. False on failure.
  bool open(std::string_view name);
  bool is_open() const { return fd_ >= 0 || through_ != nullptr; }
  void write(std::string_view text);
  // One line built from nodelist fields, its LF last and only there (the
  // fields come from lines whose blanks, LF included, are removed): written
  // without looking for other LFs.
  void write_line(std::string_view line) {
    const std::size_t size = line.size();
    if (fd_ >= 0 && size != 0 && line[size - 1] == '\n' && used_ + size + 1 <= block_.size()) {
      std::memcpy(block_.data() + used_, line.data(), size - 1);
      used_ += size - 1;
      block_.data()[used_++] = '\r';
      block_.data()[used_++] = '\n';
      return;
    }
    write_line_slowly(line);
  }
  // A line without its line end, which holds no LF: written with one.
  void write_line_body(std::string_view body) {
    const std::size_t size = body.size();
    if (fd_ >= 0 && used_ + size + 2 <= block_.size()) {
      copy_short(block_.data() + used_, body.data(), size);
      used_ += size;
      block_.data()[used_++] = '\r';
      block_.data()[used_++] = '\n';
      return;
    }
    write(body);
    write("\n");
  }
  // printf-style, for the few formatted lines (page heads).
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes and closes; false when anything written was lost.
  bool close();

 private:
  void write_line_slowly(std::string_view line);
  void put(const char* data, std::size_t size);
  void flush();
  int fd_ = -1;
  std::FILE* through_ = nullptr;
  bool failed_ = false;
  OutputBlock block_;
  std::size_t used_ = 0;
};

// A binary output. Each write() is one record; records are collected in a
// block and handed to the file handle when the block is full and on close, so
// a run writes the same bytes with far fewer system calls.
class BinaryOutput {
 public:
  BinaryOutput() = default;
  ~BinaryOutput() { close(); }
  BinaryOutput(const BinaryOutput&) = delete;
  BinaryOutput& operator=(const BinaryOutput&) = delete;

  // Deletes any old file of the name and creates it for binary writing with
  // read and write permission. False on failure.
  bool create(std::string_view name);
  bool is_open() const { return fd_ >= 0; }
  // Appends the bytes; false when writing to the file has failed. Inline, so
  // a record of a size known where it is written is copied without a call.
  bool write(const void* data, std::size_t size) {
    if (fd_ >= 0 && size != 0 && used_ + size <= block_.size()) {
      std::memcpy(block_.data() + used_, data, size);
      used_ += size;
      return !failed_;
    }
    return write_slowly(data, size);
  }
  bool write(const std::vector<std::uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
  // Flushes and closes; false when a write failed at any point.
  bool close();

 private:
  bool write_slowly(const void* data, std::size_t size);
  bool flush();
  bool write_all(const void* data, std::size_t size);
  int fd_ = -1;
  bool failed_ = false;
  OutputBlock block_;  // held while open, the first used_ bytes of it collected
  std::size_t used_ = 0;
};

// Every output handle of a run.
struct Outputs {
  TextOutput bbs;                // NODELIST.BBS
  TextOutput fon;                // NODELIST.FON
  TextOutput fidouser;           // FIDOUSER.$$1
  BinaryOutput dat;              // NODELIST.DAT
  BinaryOutput sys;              // NODELIST.SYS
  BinaryOutput idx;              // NODELIST.IDX, shared by DAT, SYS and EXT
  BinaryOutput ext;              // NODELIST.EXT
  TextOutput prn;                // NODELIST.PRN
  TextOutput txt;                // NODELIST.TXT
  BinaryOutput dog;              // NODELIST.DOG
  BinaryOutput netlist;          // NETLIST.DOG
  BinaryOutput qnl_dat;          // QNL_DAT.BBS
  BinaryOutput qnl_idx;          // QNL_IDX.BBS
  bool fidouser_opened = false;  // the sysop list sort runs only then
};

}  // namespace grimvale
