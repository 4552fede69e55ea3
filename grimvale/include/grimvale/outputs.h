// The output handles of one run. Text outputs are DOS text streams (LF written
// as CR LF); binary outputs are file handles created after deleting any old
// file of the name. A handle that is not open is skipped by every writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace grimvale {

// A text output written through a buffered stream.
class TextOutput {
 public:
  TextOutput() = default;
  ~TextOutput() { close(); }
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Opens for writing in text mode, truncating an old file. False on failure.
  bool open(std::string_view name);
  bool is_open() const { return stream_ != nullptr; }
  // The stream, for fprintf; nullptr when not open.
  std::FILE* stream() const { return stream_; }
  void close();

 private:
  std::FILE* stream_ = nullptr;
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
  // Appends the bytes; false when writing to the file has failed.
  bool write(const void* data, std::size_t size);
  bool write(const std::vector<std::uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
  // Flushes and closes; false when a write failed at any point.
  bool close();

 private:
  bool flush();
  bool write_all(const void* data, std::size_t size);
  int fd_ = -1;
  bool failed_ = false;
  std::vector<std::uint8_t> block_;  // kBlockSize bytes while open, the first used_ of them collected
  std::size_t used_ = 0;
};

// Every output handle of a run.
struct Outputs {
  TextOutput bbs;        // NODELIST.BBS
  TextOutput fon;        // NODELIST.FON
  TextOutput fidouser;   // FIDOUSER.$$1
  BinaryOutput dat;      // NODELIST.DAT
  BinaryOutput sys;      // NODELIST.SYS
  BinaryOutput idx;      // NODELIST.IDX, shared by DAT, SYS and EXT
  BinaryOutput ext;      // NODELIST.EXT
  TextOutput prn;        // NODELIST.PRN
  TextOutput txt;        // NODELIST.TXT
  BinaryOutput dog;      // NODELIST.DOG
  BinaryOutput netlist;  // NETLIST.DOG
  BinaryOutput qnl_dat;  // QNL_DAT.BBS
  BinaryOutput qnl_idx;  // QNL_IDX.BBS
  bool fidouser_opened = false;  // the sysop list sort runs only then
};

}  // namespace grimvale
