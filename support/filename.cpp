/*
 * Turns file names given by users into paths: one pair of enclosing quotes is stripped, a leading
 * '~' or '$VAR' is expanded from the environment, and paths are split, simplified and joined. Each
 * output string also sets the result length: a non-empty output keeps its size through store,
 * padded or cut, while an empty one takes the value's trimmed length. fullfilename runs unquote,
 * then the expansion through env_value, then a length check before it stores. The other routines
 * work on their own.
 */
#include "support/filename.hpp"

#include <cstdlib>

#include "support/fixed_text.hpp"
#include "support/out_io.hpp"
#include "support/strings.hpp"

namespace support {

namespace {

// Value of an environment variable; unset reads as blank. The name ends at
// its first blank.
std::string env_value(std::string_view name) {
  // Only the text before the first blank names the variable, so "HOME   " finds HOME. An empty
  // name gives blank without calling getenv.
  const std::size_t b = name.find(' ');
  const std::string key(name.substr(0, b));
  if (key.empty()) return {};
  const char* v = std::getenv(key.c_str());
  return v ? std::string(v) : std::string();
}

// Stores `value` into a text of length `len` (0: the value's own length,
// without trailing blanks).
std::string store(std::string_view value, std::size_t len) {
  return len == 0 ? std::string(trim_right(value)) : ftext(value, len);
}

}  // namespace

std::string unquote(std::string_view str_in) {
  const std::size_t i1 = str_in.find_first_not_of(' ');
  // An empty or all-blank input has no quote to strip and comes back unchanged.
  if (i1 == std::string_view::npos) return std::string(str_in);
  const char q = str_in[i1];
  if (q != '"' && q != '\'') return std::string(str_in);
  const std::size_t i = str_in.find_last_not_of(' ');
  if (i == i1 || str_in[i] != q) {
    // A lone quote character becomes blank.
    if (i == i1) return std::string(str_in.size(), ' ');
    return std::string(str_in);
  }
  // Example: "  'ab' " (7 characters) gives i1 = 2 and i = 5, and the result is "  ab   ": the
  // leading blanks stay and the tail is padded back to 7.
  std::string out(i1, ' ');
  out += str_in.substr(i1 + 1, i - i1 - 1);
  out.resize(str_in.size(), ' ');
  return out;
}

void fullfilename(std::string_view filename, std::string& outfile, bool* valid) {
  if (valid) *valid = false;
  // Everything is read from `filename` before `outfile` is written: they
  // may be the same variable.
  const std::string fname(filename);
  const std::size_t outlen = outfile.size();  // 0: the result's own length
  const std::size_t inlen = len_trim(fname);

  // A name too long for outfile leaves outfile untouched, while the later failures leave the
  // unquoted name in it.
  if (outlen != 0 && inlen > outlen) {
    out_io_int(7, "FullFileName", "Outfile argument string length too small: \\i0\\ ", static_cast<int>(outlen));
    return;
  }

  const std::string name0 = unquote(std::string_view(fname).substr(0, inlen));
  // Stored at once, so that every early return below leaves the unquoted name in outfile.
  outfile = store(name0, outlen);
  if (len_trim(name0) == 0) return;

  const std::string_view head = std::string_view(name0).substr(0, inlen);
  // Both positions are 1-based and 0 when absent: "$D/x" gives idollar 1 and islash 3.
  const std::size_t idollar = head.find('$') == std::string_view::npos ? 0 : head.find('$') + 1;
  const std::size_t islash = head.find('/') == std::string_view::npos ? 0 : head.find('/') + 1;

  std::string expandname = name0;
  // Only a '~' in the first column expands, so a name with leading blanks is kept as it is.
  if (name0[0] == '~') {
    const std::string home(trim_right(env_value("HOME")));
    if (home.empty()) return;
    if (name0.size() >= 2 && name0[1] == '/') {
      expandname = home + name0.substr(1);
    } else if (len_trim(name0) == 1) {
      expandname = home;
    } else {
      // "~user/...": beside the home directory.
      const std::size_t last = home.rfind('/');
      // With HOME=/home/ann, "~bob/x" becomes "/home/bob/x". A HOME holding no '/' gets one
      // appended.
      const std::string start = last == std::string::npos ? home + "/" : home.substr(0, last + 1);
      expandname = start + name0.substr(1);
    }
  } else if (idollar == 1) {
    if (islash == 0) {
      // The whole rest is the variable name: "$HOME" gives the value of HOME.
      expandname = env_value(std::string_view(name0).substr(1, inlen - 1));
      if (len_trim(expandname) == 0) return;
    } else if (islash >= 3) {
      // The name lies between '$' and the first '/', and the slash and the rest follow the value:
      // "$D/x" with D=/data gives "/data/x". "$/x" (islash 2) stays unexpanded.
      const std::string value = env_value(std::string_view(name0).substr(1, islash - 2));
      const std::size_t explen = len_trim(value);
      if (explen == 0) return;
      expandname = value.substr(0, explen) + std::string(std::string_view(name0).substr(islash - 1, inlen - islash + 1));
    }
  }

  // An expansion that does not fit the output is refused rather than cut.
  if (outlen != 0 && len_trim(expandname) > outlen) {
    out_io_int(7, "FullFileName", "Expanded file name longer than the outfile argument string length: \\i0\\ ",
               static_cast<int>(outlen));
    return;
  }
  outfile = store(expandname, outlen);
  if (valid) *valid = true;
}

bool file_name_is_relative(std::string_view file_name) {
  std::string t(file_name.size(), ' ');
  int wl = 0;
  string_trim(file_name, t, wl);
  if (t.empty() || wl == 0) return true;
  const char c = t[0];
  return !(c == '/' || c == '$' || c == '~');
}

int splitfilename(std::string_view filename, std::string& path, std::string& basename, bool* is_relative) {
  const std::size_t inlen = len_trim(filename);
  // Example: "dir/sub/f.txt" gives path "dir/sub/" and basename "f.txt". With no '/', the path is
  // empty.
  const std::size_t slash = filename.substr(0, inlen).rfind('/');
  const std::size_t ix = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string p(filename.substr(0, ix));
  const std::string base(filename.substr(ix, inlen - ix));
  std::string trimmed(p.size(), ' ');
  int wl = 0;
  string_trim(p, trimmed, wl);
  // The sizes are read before the outputs are overwritten, because store needs the caller's
  // lengths.
  const std::size_t plen = path.size(), blen = basename.size();
  path = store(trimmed, plen);
  basename = store(base, blen);
  if (is_relative) *is_relative = file_name_is_relative(trimmed);
  return wl;
}

void simplify_path(std::string_view name_in, std::string& name_out) {
  const std::size_t outlen = name_out.size();
  std::string s(name_in);
  auto at = [&](std::size_t k) { return k < s.size() ? s[k] : ' '; };  // 0-based; past the end: blank

  // "./" components.
  std::size_t p = 0;
  for (;;) {
    // After an erase the scan restarts at the same p, so "a/././b" collapses to "a/b". "../" and
    // "x./" are stepped over.
    const std::size_t k = s.find("./", p);
    if (k == std::string::npos) break;
    if (k == 0) {
      s.erase(0, 2);
    } else if (s[k - 1] == '/') {
      s.erase(k, 2);
    } else {
      p = k + 1;
    }
  }
  // Parent references.
  p = 0;
  for (;;) {
    const std::size_t k = s.find("/..", p);
    if (k == std::string::npos) break;
    const char after = at(k + 3);
    // Only a whole ".." component counts, so "/..x" is stepped over.
    if (after != '/' && after != ' ') {
      p = k + 3;
      continue;
    }
    // A ".." that follows another ".." cannot be dissolved and stays, as in "../../x".
    if (k >= 2 && s[k - 1] == '.' && s[k - 2] == '.') {
      p = k + 3;
      continue;
    }
    // Example: "a/b/../c" gives k = 3 and j = 1, so "a/" is kept and "c" is appended to give
    // "a/c". With no earlier '/' the first component goes too, so "b/../c" gives "c".
    const std::size_t j = k == 0 ? std::string::npos : s.rfind('/', k - 1);
    const std::string rest = k + 4 < s.size() ? s.substr(k + 4) : std::string();
    s = (j == std::string::npos ? std::string() : s.substr(0, j + 1)) + rest;
  }
  name_out = store(s, outlen);
}

void append_subdirectory(std::string_view dir, std::string_view sub_dir, std::string& dir_out, bool& err) {
  err = false;
  const std::size_t outlen = dir_out.size();
  const std::string_view d = trim_right(dir);
  if (d.empty() || d == "./" || d == ".") {
    dir_out = store(sub_dir, outlen);
    return;
  }
  if (len_trim(sub_dir) == 0) {
    dir_out = store(dir, outlen);
    return;
  }
  std::string joined(d);
  // sub_dir holds a non-blank character here, so front() has a character to read. "a/" with "/b"
  // gives "a/b", as does "a" with "b".
  const bool d_slash = joined.back() == '/';
  const bool s_slash = sub_dir.front() == '/';
  if (d_slash && s_slash) {
    joined += sub_dir.substr(1);
  } else if (d_slash || s_slash) {
    joined += sub_dir;
  } else {
    joined += '/';
    joined += sub_dir;
  }
  dir_out = store(joined, outlen);
}

}  // namespace support
