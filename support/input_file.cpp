/*
 * Opens a path without waiting and keeps it only when the opened object proves to be a regular
 * file, then clears O_NONBLOCK so later reads wait for data as usual. open_input_file wraps that
 * descriptor in a stdio stream, and input_file_stream reads from that stream through its own
 * 8192-byte buffer. Each failure path closes what it opened and leaves errno describing the cause.
 */
#include "support/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace support {

int open_regular_file(const std::string& path, int flags) {
  // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for a
  // writer; what the name leads to is then known from the open file itself.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  int err = 0;
  // The type is taken from the open descriptor, so it describes the object actually opened, after
  // any symbolic link has been followed.
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = not_a_regular_file;
  } else {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl == -1 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) err = errno;
  }
  // err is saved before close because close may change errno; it is restored so the caller sees
  // the cause of the refusal.
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

std::FILE* open_input_file(const std::string& path, const char* mode) {
  const int fd = open_regular_file(path, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

std::string open_failure_reason(int err) {
  if (err == not_a_regular_file) return "Not a regular file";
  return std::strerror(err != 0 ? err : EIO);
}

input_file_stream::input_file_stream(const std::string& path) : std::istream(nullptr), path_(path) {
  buf_.f = open_input_file(path);
  // errno is saved here and restored after init and setstate, so the caller still reads the open's
  // errno once construction is done.
  const int err = errno;
  init(&buf_);
  if (buf_.f == nullptr) setstate(std::ios::failbit);
  errno = err;
}

input_file_stream::~input_file_stream() {
  if (buf_.f != nullptr) std::fclose(buf_.f);
}

input_file_stream::file_buffer::int_type input_file_stream::file_buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (f == nullptr) return traits_type::eof();
  // A refill happens only after the get area is used up; zero bytes read, at the end of the file
  // or on an error, gives eof.
  const std::size_t n = std::fread(b_, 1, sizeof b_, f);
  if (n == 0) return traits_type::eof();
  setg(b_, b_, b_ + n);
  return traits_type::to_int_type(*gptr());
}

}  // namespace support
