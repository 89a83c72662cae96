/*
 * Finds an edit descriptor written between two backslashes in a text line and replaces it with
 * values formatted by that descriptor through the fmt_* routines. find_format locates and checks
 * the first such field, and parse_descriptor splits it into repeat count, letter, optional S,
 * width and decimals. The render functions turn reals, integers or logicals into text under any
 * allowed letter, so a value of one kind can be shown with another kind's letter. insert_numbers
 * fills fields left to right, advancing caller-held counters into the value lists;
 * fill_first_field fills only the first field with one value.
 */
#include "support/message_numbers.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"

namespace support {

namespace {

// These are the only characters allowed between the backslashes; any other character rejects the
// pair.
constexpr std::string_view field_chars = "0123456789EFGIOLZS.";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An edit descriptor taken apart: [n] letter [S] [w] [.d]
struct descriptor {
  int n = 1;
  char letter = ' ';
  bool es = false;
  int w = -1;  // -1: no width given
  int d = -1;  // -1: no ".d" given
};

int read_int(std::string_view s, std::size_t& i) {
  long long v = 0;
  while (i < s.size() && is_digit(s[i])) {
    // Digits go on being consumed after the cap so that i ends past the number: "123456" reads as
    // 1234.
    if (v < 1000) v = v * 10 + (s[i] - '0');  // widths beyond that are no use
    ++i;
  }
  return static_cast<int>(v);
}

descriptor parse_descriptor(std::string_view fmt) {
  std::string f;
  for (char c : fmt) f += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!f.empty() && f.back() == ' ') f.pop_back();
  descriptor d;
  std::size_t i = 0;
  // For "3ES12.4" this gives n=3, letter E, es set, w=12 and d=4. An S after any other letter is
  // skipped and leaves es false.
  if (i < f.size() && is_digit(f[i])) d.n = read_int(f, i);
  if (i < f.size()) d.letter = f[i++];
  if (i < f.size() && f[i] == 'S') {
    d.es = d.letter == 'E';
    ++i;
  }
  if (i < f.size() && is_digit(f[i])) d.w = read_int(f, i);
  if (i < f.size() && f[i] == '.') {
    ++i;
    d.d = read_int(f, i);
  }
  return d;
}

// Gw.d: the fixed-point form when the value shows with d significant digits
// in it, followed by four blanks where the exponent would stand; else Ew.d.
std::string fmt_g(double v, int w, int d) {
  if (d < 1) d = 1;
  if (!std::isfinite(v)) return fmt_f(v, w, 0);
  // k is the decimal exponent plus one after rounding to d significant digits. For v=123.456 and
  // d=4, "1.235e+02" gives k=3, so the value is written as fixed point with 1 decimal. For 9999.6
  // and d=4 the rounding gives "1.000e+04", so k=5 is above d and the E form is used.
  int k = 0;
  if (v != 0.0) {
    std::string buf(static_cast<std::size_t>(d) + 32, '\0');
    std::snprintf(buf.data(), buf.size(), "%.*e", d - 1, std::fabs(v));
    k = std::atoi(buf.c_str() + buf.find('e') + 1) + 1;
    if (k < 0 || k > d) return fmt_e(v, w, d);
  }
  // Four columns are kept free for the trailing blanks. A width from 1 to 4 leaves a 1-column
  // fixed field, and a width of 0 stays 0.
  const int fw = w > 4 ? w - 4 : (w == 0 ? 0 : 1);
  return fmt_f(v, fw, v == 0.0 ? d - 1 : d - k) + "    ";
}

std::string render_real(const descriptor& ds, double v) {
  // With no width, reals take 25 columns and 16 decimals, I, O and Z take 12 columns, and L takes
  // 2.
  const bool no_width = ds.w < 0;
  const int w = no_width ? 25 : ds.w;
  const int d = no_width ? 16 : (ds.d < 0 ? 0 : ds.d);
  switch (ds.letter) {
    case 'F': return fmt_f(v, w, d);
    case 'E': return ds.es ? fmt_es(v, w, d) : fmt_e(v, w, d);
    case 'G': return fmt_g(v, w, d);
    case 'I':
    case 'O':
    // The value is rounded to the nearest integer and written in decimal by fmt_i, also for the O
    // and Z letters. A NaN or infinity goes through fmt_f instead.
    case 'Z': return std::isfinite(v) ? fmt_i(std::llround(v), no_width ? 12 : ds.w) : fmt_f(v, w, 0);
    case 'L': return fmt_a(v != 0.0 ? "T" : "F", no_width ? 2 : ds.w);
    default: return fmt_g(v, 25, 16);
  }
}

std::string digits_in_base(std::uint32_t u, unsigned base) {
  static constexpr char dig[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), dig[u % base]);
    u /= base;
  } while (u != 0);
  return s;
}

std::string render_int(const descriptor& ds, int v) {
  switch (ds.letter) {
    case 'E':
    case 'F':
    case 'G': return render_real(ds, static_cast<double>(v));
    case 'L': return fmt_a(v != 0 ? "T" : "F", ds.w < 0 ? 2 : ds.w);
    default: break;
  }
  const int w = ds.w < 0 ? 12 : ds.w;
  const int m = ds.d < 0 ? 1 : ds.d;
  std::string digits;
  bool neg = false;
  if (ds.letter == 'O' || ds.letter == 'Z') {
    // Octal and hexadecimal digits of the 32-bit pattern.
    digits = digits_in_base(static_cast<std::uint32_t>(v), ds.letter == 'O' ? 8u : 16u);
  } else {
    // The magnitude is computed in long long so that negating INT_MIN cannot overflow.
    const long long a = v < 0 ? -static_cast<long long>(v) : v;
    digits = std::to_string(a);
    neg = v < 0;
  }
  // m is the minimum number of digits. With I3.0 a zero yields no digits, and the field becomes
  // three blanks.
  if (m == 0 && v == 0) digits.clear();
  // Leading zeros come before the sign: I5.3 writes 7 as "  007" and -7 as " -007". The minus sign
  // counts toward the width checked next.
  if (static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  if (neg) digits.insert(digits.begin(), '-');
  if (w == 0) return digits;
  if (static_cast<int>(digits.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return fmt_a(digits, w);
}

std::string render_logical(const descriptor& ds, bool v) {
  switch (ds.letter) {
    case 'E':
    case 'F':
    case 'G': return render_real(ds, v ? 1.0 : 0.0);
    case 'I':
    case 'O':
    case 'Z': return render_int(ds, v ? 1 : 0);
    // A width of 0 here gives a 1-column field.
    default: return fmt_a(v ? "T" : "F", ds.w < 0 ? 2 : (ds.w == 0 ? 1 : ds.w));
  }
}

template <class T, class F>
std::string render_values(std::string_view fmt, std::span<const T> v, F render_one) {
  const descriptor ds = parse_descriptor(fmt);
  std::string out;
  // Every value uses the same descriptor and the results are joined without separators; the repeat
  // count is not read here, because the caller passes exactly that many values.
  for (const T& x : v) out += render_one(ds, x);
  return out;
}

// The text from 0-based position `from` to its last non-blank character.
std::string tail_trimmed(std::string_view s, std::size_t from) {
  if (from >= s.size()) return {};
  return std::string(trim_right(s.substr(from)));
}

template <class T, class F>
std::string single_number(std::string_view line, const T& value, F render) {
  const number_field f = find_format(line);
  if (!f.found) return std::string(line);
  const descriptor ds = parse_descriptor(f.fmt);
  // ix1 is the 0-based index of the opening backslash and ix2-1 the index just past the closing
  // one. The text after the field loses its trailing blanks; a line without a field comes back
  // unchanged.
  std::string out(line.substr(0, static_cast<std::size_t>(f.ix1)));
  out += render(ds, value);
  out += tail_trimmed(line, static_cast<std::size_t>(f.ix2 - 1));
  return out;
}

}  // namespace

number_field find_format(std::string_view line) {
  number_field r;
  const std::size_t len = line.size();
  std::size_t search = 0;  // 0-based index after which the next opening is looked for
  bool first = true;
  for (;;) {
    // After a rejected pair, the search restarts one past the previous opening, so a closing
    // backslash can open the next field. In "\ab\3F8.2\" the pair around "ab" fails, and the field
    // "3F8.2" is then found starting at its second backslash.
    const std::size_t open = line.find('\\', first ? 0 : search + 1);
    first = false;
    if (open == std::string_view::npos || open + 2 >= len) return r;  // none, or one of the last two
    search = open;
    const std::size_t close = line.find('\\', open + 1);
    if (close == std::string_view::npos) return r;
    if (close == open + 1) continue;  // empty pair
    std::string cand;
    for (char c : line.substr(open + 1, close - open - 1))
      cand += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cand.find_first_not_of(field_chars) != std::string::npos) continue;
    std::size_t i = 0;
    int n = 1;
    if (is_digit(cand[0])) n = read_int(cand, i);
    // A candidate such as "\12\" that holds only digits is rejected.
    if (i >= cand.size()) continue;  // digits only
    const char letter = cand[i];
    if (std::string_view("EFGIOLZ").find(letter) == std::string_view::npos) continue;
    // After the letter only a digit, '.' or 'S' may follow, and after that only digits and dots:
    // "F8.2" passes and "F8E" is rejected.
    if (i + 1 < cand.size()) {
      const char next = cand[i + 1];
      if (!is_digit(next) && next != '.' && next != 'S') continue;
      bool ok = true;
      for (std::size_t j = i + 2; j < cand.size(); ++j)
        if (!is_digit(cand[j]) && cand[j] != '.') ok = false;
      if (!ok) continue;
    }
    r.found = true;
    r.ix1 = static_cast<int>(open);       // 1-based position of the character before the opening
    r.ix2 = static_cast<int>(close) + 2;  // 1-based position after the closing
    r.fmt = cand;
    r.n_prefix = n;
    r.descrip = letter;
    return r;
  }
}

std::string render_field_real(std::string_view fmt, std::span<const double> v) {
  return render_values(fmt, v, render_real);
}
std::string render_field_int(std::string_view fmt, std::span<const int> v) { return render_values(fmt, v, render_int); }
std::string render_field_logical(std::string_view fmt, std::span<const bool> v) {
  return render_values(fmt, v, render_logical);
}

std::string insert_numbers(int& nr, int& ni, int& nl, std::string_view line_in, const out_io_values& values) {
  std::string work(line_in);
  // The line starts 100 blanks longer than the input and after each replacement is padded back to
  // its previous length, so it never gets shorter and is returned with those trailing blanks.
  work.append(100, ' ');
  if (!values.r.empty() || !values.i.empty() || !values.l.empty()) {
    for (;;) {
      const number_field f = find_format(work);
      if (!f.found) break;
      const auto n = static_cast<std::size_t>(f.n_prefix);
      std::string text;
      // Values of the field's kind after `counter`; too few leave the field as written.
      auto take = [&](auto span, int& counter) {
        const auto c = static_cast<std::size_t>(counter);
        // With counter 2, n=3 and four values, 2+3 > 4 gives an empty span and the counter stays
        // where it was.
        if (c + n > span.size()) return decltype(span)();
        counter += f.n_prefix;
        return span.subspan(c, n);
      };
      bool ok = true;
      switch (f.descrip) {
        case 'L': {
          const auto v = take(values.l, nl);
          // A zero prefix such as "0F8.2" takes no values, so the whole field is replaced by
          // nothing.
          ok = !v.empty() || n == 0;
          text = render_field_logical(f.fmt, v);
          break;
        }
        case 'I':
        case 'O':
        case 'Z': {
          const auto v = take(values.i, ni);
          ok = !v.empty() || n == 0;
          text = render_field_int(f.fmt, v);
          break;
        }
        default: {
          const auto v = take(values.r, nr);
          ok = !v.empty() || n == 0;
          text = render_field_real(f.fmt, v);
          break;
        }
      }
      // The first field without enough values stops all filling, so it and every field after it
      // keep their written form.
      if (!ok) break;
      const std::size_t old_len = work.size();
      std::string next = work.substr(0, static_cast<std::size_t>(f.ix1)) + text;
      next += tail_trimmed(work, static_cast<std::size_t>(f.ix2 - 1));
      if (next.size() < old_len) next.resize(old_len, ' ');
      work = std::move(next);
    }
  }
  return work;
}

// Only the first field is filled, with this one value under whatever letter it has; later fields
// are not searched for.
std::string fill_first_field(std::string_view line, double r_num) {
  return single_number(line, r_num, render_real);
}
std::string fill_first_field(std::string_view line, int i_num) { return single_number(line, i_num, render_int); }
std::string fill_first_field(std::string_view line, bool l_num) {
  return single_number(line, l_num, render_logical);
}

}  // namespace support
