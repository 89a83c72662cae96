// Reader of parameter-group blocks ("&group name = value, ... /").
#include "support/namelist.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"
#include "support/line_input.hpp"

namespace support {

namespace {

// Lowers byte by byte through unsigned char, so bytes above 127 never reach tolower as negative
// values. Group and member names are matched in this form.
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Removes a "!" comment that is not inside a quoted text.
std::string strip_comment(const std::string& line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '!') {
      return line.substr(0, i);
    }
  }
  return line;
}

struct read_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Accepts only an optional sign followed by at least one digit, so "1.0", "1e3", "+" and "" give
// no value. Texts beyond the int range give none either, e.g. "3000000000".
std::optional<int> to_int(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return std::nullopt;
  for (std::size_t k = i; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
  errno = 0;
  std::string t(s);
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

// Each "d" or "D" becomes "e", so "1.5d3" reads as 1500. strtod must consume the whole text, so
// "1.5x" or a trailing blank fails.
std::optional<double> to_real(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string t(s);
  for (char& c : t)
    if (c == 'd' || c == 'D') c = 'e';
  const char* b = t.c_str();
  char* end = nullptr;
  double v = std::strtod(b, &end);
  if (end == b || *end != '\0') return std::nullopt;
  return v;
}

// Only the first character after an optional leading "." is looked at, so ".true.", "T", "Tx" and
// ".fals" all succeed. An empty text or a lone "." gives no value.
std::optional<bool> to_logical(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '.') ++i;
  if (i >= s.size()) return std::nullopt;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  if (c == 'T') return true;
  if (c == 'F') return false;
  return std::nullopt;
}

enum class tok { name, value, comma, slash, eof };

// One lexical item. For values, an "r*" prefix sets repeat and leaves the rest in text: "3*2.5"
// gives repeat 3 and text "2.5", and "3*" gives repeat 3 with null set.
struct token {
  tok kind = tok::eof;
  std::string text;     // name (with subscript) or value
  bool quoted = false;  // value was a quoted text
  int repeat = 1;       // r of "r*v"
  bool null = false;    // "r*" without a value
  int line = 0;
};

// Splits the block into tokens, fetching lines as needed.
class scanner {
 public:
  // Starts on the part of the line after the group name and counts lines onward from line_no, so
  // errors can report where they happened.
  scanner(const line_source& src, std::string first, int line_no) : src_(src), buf_(std::move(first)), line_(line_no) {}

  int line() const { return line_; }

  // Skips blanks, tabs and carriage returns. Whenever the current line is used up it fetches the
  // next one and strips its comment, so items may run across line ends. Running out of input gives
  // an eof token.
  token next() {
    for (;;) {
      while (pos_ < buf_.size() && (buf_[pos_] == ' ' || buf_[pos_] == '\t' || buf_[pos_] == '\r')) ++pos_;
      if (pos_ < buf_.size()) break;
      std::string l;
      if (!src_(l)) return token{tok::eof, {}, false, 1, false, line_};
      ++line_;
      buf_ = strip_comment(l);
      pos_ = 0;
    }
    token t;
    t.line = line_;
    char c = buf_[pos_];
    if (c == ',') { ++pos_; t.kind = tok::comma; return t; }
    if (c == '/') { ++pos_; t.kind = tok::slash; return t; }
    if (c == '\'' || c == '"') {
      t.kind = tok::value;
      t.quoted = true;
      t.text = quoted();
      return t;
    }
    std::size_t b = pos_;
    while (pos_ < buf_.size() && std::string_view(" \t\r,/='\"").find(buf_[pos_]) == std::string_view::npos) ++pos_;
    std::string run = buf_.substr(b, pos_ - b);
    // "&end" is recognised in any case and acts exactly like "/".
    if (lower(run) == "&end") { t.kind = tok::slash; return t; }
    // A name is a word followed by "=".
    std::size_t p = pos_;
    while (p < buf_.size() && (buf_[p] == ' ' || buf_[p] == '\t')) ++p;
    // Looks past blanks for "=" but consumes them only when it is found, so "x = 1" yields name x,
    // while "x 1" yields the value x.
    if (p < buf_.size() && buf_[p] == '=') {
      pos_ = p + 1;
      t.kind = tok::name;
      t.text = run;
      return t;
    }
    t.kind = tok::value;
    // "r*v" and "r*".
    std::size_t star = run.find('*');
    // Any "*" in the word splits it. "3*7" gives repeat 3 and text "7"; "0*7" or "a*7" is an
    // error.
    if (star != std::string::npos) {
      auto r = to_int(run.substr(0, star));
      if (!r || *r <= 0) throw read_error("bad repeat count in \"" + run + "\"");
      t.repeat = *r;
      t.text = run.substr(star + 1);
      if (t.text.empty()) {
        // When nothing follows "*" inside the word, a quote right after it starts the repeated
        // text ("2*'ab'"). Anything else, a blank included, makes a null value that only moves the
        // cursor.
        if (pos_ < buf_.size() && (buf_[pos_] == '\'' || buf_[pos_] == '"')) {
          t.quoted = true;
          t.text = quoted();
        } else {
          t.null = true;
        }
      }
      return t;
    }
    t.text = run;
    return t;
  }

 private:
  // Reads up to the matching quote; a doubled quote inside stands for one, e.g. 'it''s' gives
  // it's. buf_ is never refilled here, so the text must close on the same line.
  std::string quoted() {
    char q = buf_[pos_++];
    std::string s;
    for (;;) {
      if (pos_ >= buf_.size()) throw read_error("text without its closing quote");
      char c = buf_[pos_++];
      if (c == q) {
        if (pos_ < buf_.size() && buf_[pos_] == q) {
          s += q;
          ++pos_;
          continue;
        }
        return s;
      }
      s += c;
    }
  }

  // Holds the caller's line_source by reference, so it must live as long as the scanner.
  const line_source& src_;
  std::string buf_;
  std::size_t pos_ = 0;
  int line_;
};

// Writes t into element offset (0-based) of m, whatever its pointer type. A string target takes
// the text quoted or not. If it already holds text it keeps its length, padded or cut: target
// "abcde" and value "xy" gives "xy   ". Numbers and logicals reject quoted or unparsable text with
// a read_error naming the member.
void assign(const namelist_group::member_t& m, int offset, const token& t) {
  std::visit(
      [&](auto* first) {
        using T = std::remove_pointer_t<decltype(first)>;
        T& dst = first[offset];
        if constexpr (std::is_same_v<T, std::string>) {
          if (dst.empty()) {
            dst = t.text;
          } else {
            std::string v = t.text;
            v.resize(dst.size(), ' ');
            dst = v;
          }
        } else {
          std::optional<T> v;
          if (!t.quoted) {
            if constexpr (std::is_same_v<T, int>) v = to_int(t.text);
            if constexpr (std::is_same_v<T, double>) v = to_real(t.text);
            if constexpr (std::is_same_v<T, bool>) v = to_logical(t.text);
          }
          if (!v) {
            const char* kind = std::is_same_v<T, int> ? "an integer" : std::is_same_v<T, double> ? "a real" : "a logical";
            throw read_error("value \"" + t.text + "\" of " + m.name + " is not " + kind);
          }
          dst = *v;
        }
      },
      m.first);
}

// cursor is the absolute index (counted from lbound) of the next element to fill. had_value
// records whether a value came since the last name or comma.
void read_block(const line_source& next_line, namelist_group& group, int& line_no) {
  const std::string gname = lower(group.name());
  // Find the line holding "&" and the group name.
  std::string rest;
  for (;;) {
    std::string l;
    if (!next_line(l)) throw read_error("end of file before the group &" + group.name());
    ++line_no;
    l = strip_comment(l);
    std::string ll = lower(l);
    std::size_t p = 0;
    bool found = false;
    // Each "&" is tried in turn. The name must end at the line end or at a non-name character, so
    // "&grp2" does not match group "grp".
    while ((p = ll.find('&', p)) != std::string::npos) {
      ++p;
      if (ll.compare(p, gname.size(), gname) == 0 &&
          (p + gname.size() == ll.size() || !is_name_char(ll[p + gname.size()]))) {
        // rest is cut from the original line, not the lowered one, so quoted texts keep their
        // case. Positions agree because lowering keeps the length.
        rest = l.substr(p + gname.size());
        found = true;
        break;
      }
    }
    if (found) break;
  }

  scanner sc(next_line, rest, line_no);
  const namelist_group::member_t* cur = nullptr;
  long cursor = 0;  // index of the next element of `cur`
  bool had_value = false;
  for (;;) {
    token t = sc.next();
    // line_no is kept in step so namelist_read can report the line where a failure happened.
    line_no = sc.line();
    switch (t.kind) {
      case tok::eof:
        throw read_error("end of file inside the group &" + group.name() + " (no closing \"/\")");
      case tok::slash:
        return;
      case tok::name: {
        std::string nm = t.text;
        std::optional<int> sub;
        // A subscript "name(i)" must be one integer; "a(1,2)" or "a(x)" fails.
        std::size_t lp = nm.find('(');
        if (lp != std::string::npos) {
          if (nm.back() != ')') throw read_error("bad subscript in \"" + nm + "\"");
          sub = to_int(nm.substr(lp + 1, nm.size() - lp - 2));
          if (!sub) throw read_error("bad subscript in \"" + nm + "\"");
          nm = nm.substr(0, lp);
        }
        std::string key = lower(nm);
        cur = nullptr;
        // The search does not stop at the first match, so if a name was registered twice the last
        // entry wins.
        for (const auto& m : group.members())
          if (m.name == key) cur = &m;
        if (!cur) throw read_error("\"" + nm + "\" is not a member of the group &" + group.name());
        // Filling starts at the lower index. A subscript must lie in lbound..lbound+count-1, e.g.
        // 0..2 for lbound 0 and count 3.
        cursor = cur->lbound;
        if (sub) {
          if (*sub < cur->lbound || *sub >= cur->lbound + cur->count)
            throw read_error("index " + std::to_string(*sub) + " of " + cur->name + " is outside " +
                             std::to_string(cur->lbound) + ".." + std::to_string(cur->lbound + cur->count - 1));
          cursor = *sub;
        }
        had_value = false;
        break;
      }
      case tok::comma:
        // A comma with no value since the last name or comma moves the cursor by one, so in "x =
        // 1, , 3" the value 3 lands on the third element.
        if (cur && !had_value) ++cursor;  // empty value: place kept
        had_value = false;
        break;
      case tok::value: {
        if (!cur) throw read_error("value \"" + t.text + "\" without a member name");
        // Null repeats only advance the cursor and skip the bounds test. A real value past the
        // last element raises "too many values", e.g. "x = 1 2 3" with count 2.
        for (int r = 0; r < t.repeat; ++r, ++cursor) {
          if (t.null) continue;
          if (cursor >= static_cast<long>(cur->lbound) + cur->count)
            throw read_error("too many values for " + cur->name);
          assign(*cur, static_cast<int>(cursor - cur->lbound), t);
        }
        had_value = true;
        break;
      }
    }
  }
}

}  // namespace

template <class T>
namelist_group& namelist_group::add_ptr(std::string_view member, T* p, int lbound, int count) {
  // Names are stored in lower case, matching read_block, which lowers the name it reads;
  // duplicates are not rejected.
  members_.push_back(member_t{lower(member), p, lbound, count});
  return *this;
}
// Instantiations for the four pointer types of target, the only ones the add overloads use.
template namelist_group& namelist_group::add_ptr<int>(std::string_view, int*, int, int);
template namelist_group& namelist_group::add_ptr<double>(std::string_view, double*, int, int);
template namelist_group& namelist_group::add_ptr<bool>(std::string_view, bool*, int, int);
template namelist_group& namelist_group::add_ptr<std::string>(std::string_view, std::string*, int, int);

// Only read_error is caught here. Its text gets the group name and the line number reached added,
// then goes to the caller through ok and err_msg, or else to fatal_input_error. Any other
// exception passes through.
void namelist_read(const line_source& next_line, namelist_group& group, std::string_view file, bool* ok,
                   std::string* err_msg) {
  int line_no = 0;
  try {
    read_block(next_line, group, line_no);
    if (ok) *ok = true;
  } catch (const read_error& e) {
    std::string msg = std::string("error reading the group &") + group.name() + " at line " +
                      std::to_string(line_no) + ": " + e.what();
    if (ok) {
      *ok = false;
      if (err_msg) *err_msg = msg;
      return;
    }
    fatal_input_error(msg, file);
  }
}

void namelist_read(std::istream& is, namelist_group& group, std::string_view file, bool* ok, std::string* err_msg) {
  // The lambda holds the stream by reference and the file name as a view; both outlive this
  // synchronous read.
  line_source src = [&is, file](std::string& l) { return read_text_line(is, l, file); };
  namelist_read(src, group, file, ok, err_msg);
}

void namelist_read_unit(int unit, namelist_group& group, std::string_view file, bool* ok, std::string* err_msg) {
  line_source src = [unit](std::string& l) { return unit_read_line(unit, l); };
  namelist_read(src, group, file, ok, err_msg);
}

}  // namespace support
