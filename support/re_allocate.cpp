/*
 * Resizes arrays while keeping their elements, through four templates: 1..n arrays, n1..n2 arrays,
 * two-dimensional arrays and shared pointer blocks. Each public function only builds the fill for
 * new elements and forwards it; text_fill builds it from the element length, value_fill from the
 * optional initial value. Every template runs the same steps: allocate when nothing is held,
 * return on an unchanged request, and return on a shrink when logic_option(true, exact) is false.
 * Otherwise it allocates anew and carries the overlapping elements over.
 */
#include "support/re_allocate.hpp"

#include <algorithm>

#include "support/fixed_text.hpp"
#include "support/options.hpp"

namespace support {

// The 32-bit word is copied as it is, so any bit pattern reaches to_logic, not only 0 and 1.
void transfer_logical(logical_word from_logic, logical_word& to_logic) { to_logic = from_logic; }

namespace {

// `fill` is the value of new elements: the initial value when given,
// otherwise a blank text of the element length, zero or a null record.

template <class T>
void resize_sized(alloc_array<T>& a, int n, std::optional<bool> exact, const T& fill) {
  // A negative n gives an empty array with indices 1..0.
  const int size = std::max(n, 0);
  if (!a.allocated()) {
    a.allocate(1, size, fill);
    return;
  }
  const int n_old = a.size();
  // Only the size is compared, so an array of that size keeps its lower bound even when it is not
  // 1: indices 5..7 asked for n = 3 stay 5..7.
  if (n == n_old) return;
  if (!logic_option(true, exact) && n < n_old) return;
  // The elements are moved out first because allocate replaces the whole vector; they come back by
  // position, so the k-th old element lands at index k.
  std::vector<T> old = std::move(a.elements());
  a.allocate(1, size, fill);
  // With 5 old elements, n = 3 keeps 3; n = 8 keeps 5, and indices 6..8 hold fill.
  const auto keep = static_cast<std::size_t>(std::min(size, n_old));
  std::move(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(keep), a.elements().begin());
}

template <class T>
void resize_bounded(alloc_array<T>& a, int n1, int n2, std::optional<bool> exact, const T& fill) {
  if (!a.allocated()) {
    a.allocate(n1, n2, fill);
    return;
  }
  // An array without elements counts as the range 1..0.
  const int old_lo = a.size() == 0 ? 1 : a.lbound();
  const int old_hi = a.size() == 0 ? 0 : a.ubound();
  if (n1 == old_lo && n2 == old_hi) return;
  // With the option false, old 1..10 asked for 3..7 stays 1..10; a range reaching past either end
  // is allocated exactly as asked, so 3..12 becomes 3..12, not 1..12.
  if (!logic_option(true, exact) && n1 >= old_lo && n2 <= old_hi) return;
  std::vector<T> old = std::move(a.elements());
  a.allocate(n1, n2, fill);
  // Only indices in both ranges are moved: old 1..5 to new 3..8 moves 3..5, and 6..8 hold fill.
  // Disjoint ranges keep nothing.
  for (int i = std::max(n1, old_lo); i <= std::min(n2, old_hi); ++i) {
    a(i) = std::move(old[static_cast<std::size_t>(i - old_lo)]);
  }
}

template <class T>
void resize_2d(alloc_array2<T>& a, int n1, int n2, std::optional<bool> exact, const T& fill, std::optional<int> lb1,
               std::optional<int> lb2) {
  const int l1 = integer_option(1, lb1);
  const int l2 = integer_option(1, lb2);
  if (!a.allocated()) {
    a.allocate(l1, n1, l2, n2, fill);
    return;
  }
  const int n1_old = a.ubound(1);
  const int n2_old = a.ubound(2);
  // Only upper bounds are compared, so a request differing just in lb1 or lb2 returns here and the
  // lower bounds stay as they were.
  if (n1 == n1_old && n2 == n2_old) return;
  // The request is skipped only when neither upper bound grows: old 5 by 5 asked for 3 by 8 is
  // reallocated as 3 by 8, dropping first-dimension indices 4..5.
  if (!logic_option(true, exact) && n1_old >= n1 && n2_old >= n2) return;
  // Moving the whole array keeps its bounds with its elements, so old(i, j) and old.holds still
  // index it after a is reallocated.
  alloc_array2<T> old = std::move(a);
  a.allocate(l1, n1, l2, n2, fill);
  // For example, old 1..4 by 1..3 asked for 0..6 by 1..2 (lb1 = 0) visits i 0..4 and j 1..2; i = 0
  // is not held and keeps fill.
  const int n1_save = std::min(n1, n1_old);
  const int n2_save = std::min(n2, n2_old);
  // Only index pairs that the old array holds are copied (a requested lower
  // bound below the old one, or an old dimension without elements).
  for (int j = l2; j <= n2_save; ++j) {
    for (int i = l1; i <= n1_save; ++i) {
      if (old.holds(i, j)) a(i, j) = std::move(old(i, j));
    }
  }
}

template <class T>
void resize_pointer(ptr_array<T>& p, int n, std::optional<bool> exact, const T& fill) {
  const int size = std::max(n, 0);
  if (!p.associated()) {
    p.allocate(1, size, fill);
    return;
  }
  const int n_old = p.size();
  // An unchanged size, or a shrink skipped below, leaves the block in place, so every pointer
  // sharing it still sees the same elements.
  if (n == n_old) return;
  if (!logic_option(true, exact) && n < n_old) return;
  // allocate aims p at a new block without releasing the old one, so the old address is held here:
  // its first keep elements are copied across, then it is deleted, and other pointers to it become
  // invalid.
  array_block<T>* old = p.block();
  p.allocate(1, size, fill);
  const auto keep = static_cast<std::ptrdiff_t>(std::min(size, n_old));
  std::copy(old->v.begin(), old->v.begin() + keep, p.block()->v.begin());
  delete old;
}

// Fixed-length fill: len blanks, or what ftext builds from init_val at length len.
std::string text_fill(std::size_t len, std::optional<std::string_view> init_val) {
  return init_val ? ftext(*init_val, len) : std::string(len, ' ');
}

// Without an initial value this is T{}: zero for numbers and an absent text for
// var_length_string_struct.
template <class T>
T value_fill(const std::optional<T>& init_val) {
  return init_val ? *init_val : T{};
}

}  // namespace

// --- sized ------------------------------------------------------------------

void re_allocate_string(string_array& str, int n, std::optional<bool> exact, std::optional<std::string_view> init_val) {
  // The element length comes from the array itself, so new texts have the same length as the
  // existing ones.
  resize_sized<std::string>(str, n, exact, text_fill(str.len(), init_val));
}
void re_allocate_var_string(alloc_array<var_length_string_struct>& var_str, int n, std::optional<bool> exact,
                            const std::optional<var_length_string_struct>& init_val) {
  resize_sized(var_str, n, exact, value_fill(init_val));
}
void re_allocate_integer(alloc_array<int>& inte, int n, std::optional<bool> exact, std::optional<int> init_val) {
  resize_sized(inte, n, exact, value_fill(init_val));
}
void re_allocate_complex(alloc_array<std::complex<double>>& cmpl, int n, std::optional<bool> exact,
                         std::optional<std::complex<double>> init_val) {
  resize_sized(cmpl, n, exact, value_fill(init_val));
}
void re_allocate_real(alloc_array<double>& re, int n, std::optional<bool> exact, std::optional<double> init_val) {
  resize_sized(re, n, exact, value_fill(init_val));
}
void re_allocate_all_pointer(alloc_array<all_pointer_struct>& a_ptr, int n, std::optional<bool> exact) {
  // No initial value is taken: new records hold three null pointers.
  resize_sized(a_ptr, n, exact, all_pointer_struct{});
}
void re_allocate_logical(alloc_array<logical_word>& logic, int n, std::optional<bool> exact,
                         std::optional<logical_word> init_val) {
  resize_sized(logic, n, exact, value_fill(init_val));
}

// --- bounded ----------------------------------------------------------------

void re_allocate2_string(string_array& str, int n1, int n2, std::optional<bool> exact,
                         std::optional<std::string_view> init_val) {
  resize_bounded<std::string>(str, n1, n2, exact, text_fill(str.len(), init_val));
}
void re_allocate2_var_string(alloc_array<var_length_string_struct>& var_str, int n1, int n2, std::optional<bool> exact,
                             const std::optional<var_length_string_struct>& init_val) {
  resize_bounded(var_str, n1, n2, exact, value_fill(init_val));
}
void re_allocate2_integer(alloc_array<int>& inte, int n1, int n2, std::optional<bool> exact,
                          std::optional<int> init_val) {
  resize_bounded(inte, n1, n2, exact, value_fill(init_val));
}
void re_allocate2_complex(alloc_array<std::complex<double>>& cmpl, int n1, int n2, std::optional<bool> exact,
                          std::optional<std::complex<double>> init_val) {
  resize_bounded(cmpl, n1, n2, exact, value_fill(init_val));
}
void re_allocate2_real(alloc_array<double>& re, int n1, int n2, std::optional<bool> exact,
                       std::optional<double> init_val) {
  resize_bounded(re, n1, n2, exact, value_fill(init_val));
}
void re_allocate2_all_pointer(alloc_array<all_pointer_struct>& a_ptr, int n1, int n2, std::optional<bool> exact) {
  resize_bounded(a_ptr, n1, n2, exact, all_pointer_struct{});
}
void re_allocate2_logical(alloc_array<logical_word>& logic, int n1, int n2, std::optional<bool> exact,
                          std::optional<logical_word> init_val) {
  resize_bounded(logic, n1, n2, exact, value_fill(init_val));
}

void re_allocate_var_string1(std::optional<std::string>& vstr, int n, std::optional<bool> exact,
                             std::optional<std::string_view> init_val) {
  const auto len = static_cast<std::size_t>(std::max(n, 0));
  // Only the first character of init_val is used, and an empty init_val fills with blanks:
  // init_val "xy" with n = 4 on an absent text gives "xxxx".
  const char fill = (init_val && !init_val->empty()) ? init_val->front() : ' ';
  if (!vstr) {
    vstr = std::string(len, fill);
    return;
  }
  const std::size_t old_len = vstr->size();
  if (len == old_len) return;
  if (!logic_option(true, exact) && len < old_len) return;
  // The common prefix is kept and padded with fill: "abc" asked for 5 with blank fill gives "abc"
  // and two blanks; asked for 2 it gives "ab".
  std::string s = vstr->substr(0, std::min(len, old_len));
  s.resize(len, fill);
  vstr = std::move(s);
}

// --- two-dimensional --------------------------------------------------------

void re_allocate_string2d(string_array2d& str2, int n1, int n2, std::optional<bool> exact,
                          std::optional<std::string_view> init_val, std::optional<int> lb1, std::optional<int> lb2) {
  resize_2d<std::string>(str2, n1, n2, exact, text_fill(str2.len(), init_val), lb1, lb2);
}
void re_allocate_var_string2d(alloc_array2<var_length_string_struct>& var_str2, int n1, int n2,
                              std::optional<bool> exact, const std::optional<var_length_string_struct>& init_val,
                              std::optional<int> lb1, std::optional<int> lb2) {
  resize_2d(var_str2, n1, n2, exact, value_fill(init_val), lb1, lb2);
}
void re_allocate_integer2d(alloc_array2<int>& inte2, int n1, int n2, std::optional<bool> exact,
                           std::optional<int> init_val, std::optional<int> lb1, std::optional<int> lb2) {
  resize_2d(inte2, n1, n2, exact, value_fill(init_val), lb1, lb2);
}
void re_allocate_real2d(alloc_array2<double>& re2, int n1, int n2, std::optional<bool> exact,
                        std::optional<double> init_val, std::optional<int> lb1, std::optional<int> lb2) {
  resize_2d(re2, n1, n2, exact, value_fill(init_val), lb1, lb2);
}
void re_allocate_logical2d(alloc_array2<logical_word>& logic2, int n1, int n2, std::optional<bool> exact,
                           std::optional<logical_word> init_val, std::optional<int> lb1, std::optional<int> lb2) {
  resize_2d(logic2, n1, n2, exact, value_fill(init_val), lb1, lb2);
}

// --- pointers ---------------------------------------------------------------

void re_associate_string(string_ptr_array& str, int n, std::optional<bool> exact,
                         std::optional<std::string_view> init_val) {
  resize_pointer<std::string>(str, n, exact, text_fill(str.len(), init_val));
}
void re_associate_var_string(ptr_array<var_length_string_struct>& var_str, int n, std::optional<bool> exact,
                             const std::optional<var_length_string_struct>& init_val) {
  resize_pointer(var_str, n, exact, value_fill(init_val));
}
void re_associate_integer(ptr_array<int>& inte, int n, std::optional<bool> exact, std::optional<int> init_val) {
  resize_pointer(inte, n, exact, value_fill(init_val));
}
void re_associate_real(ptr_array<double>& re, int n, std::optional<bool> exact, std::optional<double> init_val) {
  resize_pointer(re, n, exact, value_fill(init_val));
}
void re_associate_logical(ptr_array<logical_word>& logic, int n, std::optional<bool> exact,
                          std::optional<logical_word> init_val) {
  resize_pointer(logic, n, exact, value_fill(init_val));
}

}  // namespace support
