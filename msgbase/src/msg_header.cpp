#include "msgbase/msg_header.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dos_file.h"
#include "common/record_fields.h"

namespace msgbase {

namespace {

namespace off = header_offset;

template <std::size_t N>
void copy_out(const MsgHeaderBytes& bytes, std::size_t offset, std::array<std::uint8_t, N>& field) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, field.begin());
}

template <std::size_t N>
void copy_in(MsgHeaderBytes& bytes, std::size_t offset, const std::array<std::uint8_t, N>& field) {
  std::copy_n(field.begin(), N, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Opens a message file. A plain name in the current directory, as the
// listing gives it, is opened as it stands; only one that is not there is
// looked for in other cases. Only a regular file is a message file.
// `info` describes the file opened.
int open_message(std::string_view path, int flags, struct stat& info) {
  int fd = -1;
  if (path.find_first_of("\\/:") == std::string_view::npos) {
    fd = ::open(std::string(path).c_str(), flags | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) return -1;
  }
  if (fd < 0) fd = dos::open(path, flags);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool directory = S_ISDIR(info.st_mode);
    ::close(fd);
    errno = directory ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}

bool read_header_bytes(int fd, MsgHeaderBytes& bytes) {
  return dos::read_at(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

// Writes the header over the first 190 bytes of the open file and closes it.
RewriteStatus write_and_close(int fd, const MsgHeader& header) {
  const MsgHeaderBytes bytes = encode_msg_header(header);
  const bool written = dos::write_at(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  const bool closed = ::close(fd) == 0;
  return written && closed ? RewriteStatus::kWritten : RewriteStatus::kWriteFailed;
}

}  // namespace

MsgHeader decode_msg_header(const MsgHeaderBytes& bytes) {
  MsgHeader header;
  copy_out(bytes, off::kFromUser, header.from_user);
  copy_out(bytes, off::kToUser, header.to_user);
  copy_out(bytes, off::kSubject, header.subject);
  copy_out(bytes, off::kDateText, header.date_text);
  header.times_read = dos::fields::get_i16(bytes, off::kTimesRead);
  header.dest_node = dos::fields::get_i16(bytes, off::kDestNode);
  header.orig_node = dos::fields::get_i16(bytes, off::kOrigNode);
  header.cost = dos::fields::get_i16(bytes, off::kCost);
  header.orig_net = dos::fields::get_i16(bytes, off::kOrigNet);
  header.dest_net = dos::fields::get_i16(bytes, off::kDestNet);
  copy_out(bytes, off::kStamps, header.stamps);
  header.reply_to = dos::fields::get_i16(bytes, off::kReplyTo);
  header.attribute = dos::fields::get_u16(bytes, off::kAttribute);
  header.next_reply = dos::fields::get_i16(bytes, off::kNextReply);
  return header;
}

MsgHeaderBytes encode_msg_header(const MsgHeader& header) {
  MsgHeaderBytes bytes{};
  copy_in(bytes, off::kFromUser, header.from_user);
  copy_in(bytes, off::kToUser, header.to_user);
  copy_in(bytes, off::kSubject, header.subject);
  copy_in(bytes, off::kDateText, header.date_text);
  dos::fields::put_i16(bytes, off::kTimesRead, header.times_read);
  dos::fields::put_i16(bytes, off::kDestNode, header.dest_node);
  dos::fields::put_i16(bytes, off::kOrigNode, header.orig_node);
  dos::fields::put_i16(bytes, off::kCost, header.cost);
  dos::fields::put_i16(bytes, off::kOrigNet, header.orig_net);
  dos::fields::put_i16(bytes, off::kDestNet, header.dest_net);
  copy_in(bytes, off::kStamps, header.stamps);
  dos::fields::put_i16(bytes, off::kReplyTo, header.reply_to);
  dos::fields::put_u16(bytes, off::kAttribute, header.attribute);
  dos::fields::put_i16(bytes, off::kNextReply, header.next_reply);
  return bytes;
}

HeaderRead read_header(std::string_view path) {
  HeaderRead result;
  // O_NONBLOCK changes nothing for a file, but a named pipe under a message's
  // name (5.MSG is opened for a listed 0005.MSG) must not hold the run up
  // waiting for a writer.
  // A message is a regular file: a link is not followed.
  struct stat info {};
  const int fd = open_message(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, info);
  if (fd < 0) {
    result.status = HeaderReadStatus::kCannotOpen;
    return result;
  }
  MsgHeaderBytes bytes{};
  const bool complete = read_header_bytes(fd, bytes);
  ::close(fd);
  if (!complete) {
    result.status = HeaderReadStatus::kCannotRead;
    return result;
  }
  result.status = HeaderReadStatus::kOk;
  result.header = decode_msg_header(bytes);
  return result;
}

int open_message_for_writing(std::string_view path, std::optional<std::uint64_t> expected_inode) {
  // Non-blocking, so a named pipe is not waited on before it is refused.
  struct stat info {};
  const int fd = open_message(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK, info);
  if (fd < 0) return -1;
  int refused = 0;
  // A file with another name (a hard link into another area, a backup
  // made of links) would change under that name too.
  if (info.st_nlink != 1) refused = EMLINK;
  if (expected_inode && static_cast<std::uint64_t>(info.st_ino) != *expected_inode) refused = ESTALE;
  if (refused != 0) {
    ::close(fd);
    errno = refused;
    return -1;
  }
  return fd;
}

RewriteStatus rewrite_header_links(std::string_view path, const HeaderLinks& links,
                                   std::optional<std::uint64_t> expected_inode) {
  const int fd = open_message_for_writing(path, expected_inode);
  if (fd < 0) return errno == ESTALE ? RewriteStatus::kNotTheFile : RewriteStatus::kCannotOpen;
  MsgHeaderBytes bytes{};
  if (!read_header_bytes(fd, bytes)) {
    ::close(fd);
    return RewriteStatus::kCannotRead;
  }
  MsgHeader header = decode_msg_header(bytes);
  header.reply_to = links.reply_to;
  header.next_reply = links.next_reply;
  if (links.attribute) header.attribute = *links.attribute;
  return write_and_close(fd, header);
}

RewriteStatus write_header(std::string_view path, const MsgHeader& header) {
  const int fd = open_message_for_writing(path);
  if (fd < 0) return RewriteStatus::kCannotOpen;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(kMsgHeaderSize)) {
    ::close(fd);
    return RewriteStatus::kCannotRead;
  }
  return write_and_close(fd, header);
}

}  // namespace msgbase
