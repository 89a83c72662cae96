#include "support/console_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace support {

namespace {

// Passes every character on to standard output's own buffer at once (so
// that nothing is held back or reordered) and keeps the system's reason of
// the first write that failed: by the end of the run it is long gone. It
// also keeps what was written since the last answer, so that a fatal end
// whose lines could not be written can still tell them. errno is left as
// the caller had it.
class reason_keeping_buf : public std::streambuf {
 public:
  explicit reason_keeping_buf(std::streambuf* to) : to_(to) {}
  bool failed() const { return failed_; }
  int first_error() const { return err_; }
  void answer_read() { since_answer_.clear(); }
  const std::string& since_answer() const { return since_answer_; }

 protected:
  // A failed write is noted here and not passed on to the stream: a stream
  // in a failed state would drop every later line, and with them the lines
  // a fatal end must still be able to tell.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const int saved = errno;
    errno = 0;
    const char ch = traits_type::to_char_type(c);
    if (traits_type::eq_int_type(to_->sputc(ch), traits_type::eof())) note();
    keep(std::string_view(&ch, 1));
    errno = saved;
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const int saved = errno;
    errno = 0;
    if (to_->sputn(s, n) < n) note();
    keep(std::string_view(s, static_cast<std::size_t>(n)));
    errno = saved;
    return n;
  }
  int sync() override {
    const int saved = errno;
    errno = 0;
    if (to_->pubsync() != 0) note();
    errno = saved;
    return 0;
  }

 private:
  void note() {
    failed_ = true;
    if (err_ == 0) err_ = errno;
  }
  // A long stretch without an answer (the traces of a whole fit) keeps
  // only its end.
  void keep(std::string_view text) {
    since_answer_.append(text);
    if (since_answer_.size() > 2 * kept_bytes) since_answer_.erase(0, since_answer_.size() - kept_bytes);
  }
  static constexpr std::size_t kept_bytes = 16384;
  std::streambuf* to_;
  bool failed_ = false;
  int err_ = 0;
  std::string since_answer_;
};

reason_keeping_buf* watched = nullptr;  // standard output's, once the check is arranged

void say_standard_output_failed(int err) {
  std::cerr << " ERROR: cannot write standard output";
  if (err != 0) std::cerr << ": " << std::strerror(err);
  std::cerr << std::endl;
}

// The last `count` lines of `text` (a last line without line end counts).
std::string_view last_lines(std::string_view text, int count) {
  std::size_t start = text.size();
  if (start > 0 && text[start - 1] == '\n') --start;  // the last line's own end
  for (int i = 0; i < count; ++i) {
    const std::size_t nl = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
    if (nl == std::string_view::npos) return text;
    start = nl;
  }
  return text.substr(start + 1);
}

void check_at_exit() {
  int err = 0;
  if (console_output_written(err)) return;
  say_standard_output_failed(err);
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
  const bool ok = flushed && !std::cout.fail() && std::ferror(stdout) == 0 && !(watched && watched->failed());
  err = ok ? 0 : reason;
  return ok;
}

void console_answer_read() {
  if (watched != nullptr) watched->answer_read();
}

void tell_a_lost_fatal_end() {
  int err = 0;
  if (watched == nullptr || console_output_written(err)) return;
  say_standard_output_failed(err);
  const std::string_view lines = last_lines(watched->since_answer(), 20);
  std::cerr << lines;
  if (!lines.empty() && lines.back() != '\n') std::cerr << '\n';
  std::cerr.flush();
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
