// Opening the files the program reads. Only a regular file is opened: a
// directory, a FIFO (whose open would wait for a writer for ever), a device
// such as /dev/zero (bytes without end) or a socket is refused before
// anything is read, also when a symbolic link leads to it. The open itself
// never waits.
#pragma once
#include <cerrno>
#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>

namespace support {

// errno of an open refused because the name leads to something other than a
// regular file or a directory (a directory gives EISDIR).
inline constexpr int not_a_regular_file = ENOSTR;

// A descriptor of the regular file `path`, opened with `flags` (O_RDONLY,
// O_RDWR, ...; O_CLOEXEC is added); -1 with errno set when it cannot be
// opened or is not a regular file.
int open_regular_file(const std::string& path, int flags);

// The regular file `path` as a stream for reading ("r" or "rb"); nullptr
// with errno set as open_regular_file.
std::FILE* open_input_file(const std::string& path, const char* mode = "r");

// Why an open failed, for a message: the system's text for `err`, and
// "Not a regular file" for a refused FIFO, device or socket.
std::string open_failure_reason(int err);

// A stream over the regular file `path` for reading, in place of an
// std::ifstream; when the file cannot be opened the stream starts failed
// (errno tells why).
class input_file_stream : public std::istream {
 public:
  explicit input_file_stream(const std::string& path);
  ~input_file_stream() override;
  input_file_stream(const input_file_stream&) = delete;
  input_file_stream& operator=(const input_file_stream&) = delete;
  const std::string& path() const { return path_; }

 private:
  class file_buffer : public std::streambuf {
   public:
    std::FILE* f = nullptr;

   protected:
    int_type underflow() override;

   private:
    char b_[8192];
  };
  file_buffer buf_;
  std::string path_;
};

}  // namespace support
