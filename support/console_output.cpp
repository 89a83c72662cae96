#include "support/console_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace support {

namespace {

// Passes every character on to standard output's own buffer at once (so
// that nothing is held back or reordered) and keeps the system's reason of
// the first write that failed: by the end of the run it is long gone.
// errno is left as the caller had it.
class reason_keeping_buf : public std::streambuf {
 public:
  explicit reason_keeping_buf(std::streambuf* to) : to_(to) {}
  int first_error() const { return err_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const int saved = errno;
    errno = 0;
    const int_type r = to_->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(r, traits_type::eof())) note();
    errno = saved;
    return r;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const int saved = errno;
    errno = 0;
    const std::streamsize r = to_->sputn(s, n);
    if (r < n) note();
    errno = saved;
    return r;
  }
  int sync() override {
    const int saved = errno;
    errno = 0;
    const int r = to_->pubsync();
    if (r != 0) note();
    errno = saved;
    return r;
  }

 private:
  void note() {
    if (err_ == 0) err_ = errno;
  }
  std::streambuf* to_;
  int err_ = 0;
};

reason_keeping_buf* watched = nullptr;  // standard output's, once the check is arranged

void check_at_exit() {
  int err = 0;
  if (console_output_written(err)) return;
  std::cerr << " ERROR: cannot write standard output";
  if (err != 0) std::cerr << ": " << std::strerror(err);
  std::cerr << std::endl;
  // The end under way would report the status it was given: this one
  // reports the failure (no further exit handler has anything to add).
  std::_Exit(1);
}

}  // namespace

bool console_output_written(int& err) {
  const int saved = errno;
  errno = 0;
  std::cout.flush();
  int reason = errno;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed) reason = errno;
  if (watched != nullptr && watched->first_error() != 0) reason = watched->first_error();
  errno = saved;
  const bool ok = flushed && !std::cout.fail() && std::ferror(stdout) == 0;
  err = ok ? 0 : reason;
  return ok;
}

void check_console_output_at_exit() {
  if (watched != nullptr) return;
  if (std::atexit(check_at_exit) != 0) {
    std::cerr << " ERROR: cannot arrange the check of standard output at the end of the run" << std::endl;
    std::exit(1);
  }
  // Never freed: standard output is written to the process's very end.
  watched = new reason_keeping_buf(std::cout.rdbuf());
  std::cout.rdbuf(watched);
}

}  // namespace support
