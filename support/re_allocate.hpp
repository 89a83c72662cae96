// Resizable arrays that keep what they hold:
// one-dimensional arrays with indices 1..n or n1..n2, two-dimensional arrays
// with chosen lower bounds, and one-dimensional arrays held through a
// pointer that other pointers may share.
//
// Shared rules: the first request allocates; a request for the current size
// changes nothing (not even with an initial value); with exact = false a
// request never shrinks, and one that grows allocates exactly what is asked;
// kept elements keep their values at their indices; new elements get the
// initial value when one is given (otherwise blank texts, zeros or null
// records). An array stays allocated once allocated.
#pragma once
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/farray.hpp"

namespace support {

// A boolean held as one 32-bit word, copied whatever its bits.
using logical_word = std::int32_t;
void transfer_logical(logical_word from_logic, logical_word& to_logic);

// A text that may be absent (absent differs from empty).
struct var_length_string_struct {
  std::optional<std::string> str;
  bool operator==(const var_length_string_struct&) const = default;
};

// Three pointers the record does not own.
struct all_pointer_struct {
  double* r = nullptr;
  int* i = nullptr;
  logical_word* l = nullptr;
  bool operator==(const all_pointer_struct&) const = default;
};

// ---------------------------------------------------------------------------
// One-dimensional allocatable array with its own lower bound.
template <class T>
class alloc_array {
 public:
  bool allocated() const { return allocated_; }
  int lbound() const { return lb_; }
  int ubound() const { return lb_ + size() - 1; }
  int size() const { return static_cast<int>(v_.size()); }
  T& operator()(int i) { return v_[index(i)]; }
  const T& operator()(int i) const { return v_[index(i)]; }
  // Allocates anew with the indices lo..hi (elements value-initialised).
  void allocate(int lo, int hi, const T& fill = T()) {
    allocated_ = true;
    lb_ = lo;
    v_.assign(static_cast<std::size_t>(hi >= lo ? static_cast<long>(hi) - lo + 1 : 0), fill);
  }
  std::vector<T>& elements() { return v_; }
  const std::vector<T>& elements() const { return v_; }

 private:
  std::size_t index(int i) const {
    if (i < lb_ || i > ubound()) array_index_error(i, lb_, ubound());
    return static_cast<std::size_t>(i - lb_);
  }
  bool allocated_ = false;
  int lb_ = 1;
  std::vector<T> v_;
};

// Fixed-length texts: every element has the array's element length, fixed
// at declaration. Store into an element with fassign to keep it.
class string_array : public alloc_array<std::string> {
 public:
  explicit string_array(std::size_t len) : len_(len) {}
  std::size_t len() const { return len_; }

 private:
  std::size_t len_;
};

// ---------------------------------------------------------------------------
// Two-dimensional allocatable array (stored by columns).
template <class T>
class alloc_array2 {
 public:
  bool allocated() const { return allocated_; }
  int lbound(int dim) const { return dim == 1 ? lb1_ : lb2_; }
  int extent(int dim) const { return dim == 1 ? ext1_ : ext2_; }
  // The current upper bound; 0 for a dimension of extent 0.
  int ubound(int dim) const {
    const int e = extent(dim);
    return e == 0 ? 0 : lbound(dim) + e - 1;
  }
  T& operator()(int i, int j) { return v_[index(i, j)]; }
  const T& operator()(int i, int j) const { return v_[index(i, j)]; }
  bool holds(int i, int j) const {
    return i >= lb1_ && i < lb1_ + ext1_ && j >= lb2_ && j < lb2_ + ext2_;
  }
  void allocate(int lo1, int hi1, int lo2, int hi2, const T& fill = T()) {
    allocated_ = true;
    lb1_ = lo1;
    lb2_ = lo2;
    ext1_ = hi1 >= lo1 ? hi1 - lo1 + 1 : 0;
    ext2_ = hi2 >= lo2 ? hi2 - lo2 + 1 : 0;
    v_.assign(static_cast<std::size_t>(ext1_) * static_cast<std::size_t>(ext2_), fill);
  }

 private:
  std::size_t index(int i, int j) const {
    if (i < lb1_ || i >= lb1_ + ext1_) array_index_error(i, lb1_, lb1_ + ext1_ - 1);
    if (j < lb2_ || j >= lb2_ + ext2_) array_index_error(j, lb2_, lb2_ + ext2_ - 1);
    return static_cast<std::size_t>(i - lb1_) + static_cast<std::size_t>(j - lb2_) * static_cast<std::size_t>(ext1_);
  }
  bool allocated_ = false;
  int lb1_ = 1, lb2_ = 1, ext1_ = 0, ext2_ = 0;
  std::vector<T> v_;
};

class string_array2d : public alloc_array2<std::string> {
 public:
  explicit string_array2d(std::size_t len) : len_(len) {}
  std::size_t len() const { return len_; }

 private:
  std::size_t len_;
};

// ---------------------------------------------------------------------------
// A pointer to a one-dimensional block. Copies of a ptr_array are further
// pointers to the same block; a resize that moves the pointer to a new block
// releases the old one, after which every other pointer to it is invalid.
template <class T>
struct array_block {
  int lb = 1;
  std::vector<T> v;
};

template <class T>
class ptr_array {
 public:
  bool associated() const { return p_ != nullptr; }
  int lbound() const { return p_->lb; }
  int ubound() const { return p_->lb + size() - 1; }
  int size() const { return static_cast<int>(p_->v.size()); }
  T& operator()(int i) const {
    if (i < p_->lb || i > ubound()) array_index_error(i, p_->lb, ubound());
    return p_->v[static_cast<std::size_t>(i - p_->lb)];
  }
  // Aims the pointer at a new block lo..hi (the old one is not released).
  void allocate(int lo, int hi, const T& fill = T()) {
    p_ = new array_block<T>{lo, std::vector<T>(static_cast<std::size_t>(hi >= lo ? hi - lo + 1 : 0), fill)};
  }
  // Releases the block and makes this pointer null.
  void deallocate() {
    delete p_;
    p_ = nullptr;
  }
  bool same_block(const ptr_array& o) const { return p_ == o.p_; }
  array_block<T>* block() const { return p_; }
  void aim(array_block<T>* b) { p_ = b; }

 private:
  array_block<T>* p_ = nullptr;
};

class string_ptr_array : public ptr_array<std::string> {
 public:
  explicit string_ptr_array(std::size_t len) : len_(len) {}
  std::size_t len() const { return len_; }

 private:
  std::size_t len_;
};

// ---------------------------------------------------------------------------
// Sized members: indices 1..n. An allocated array whose lower bound is not 1
// keeps its first min(n, size) elements by position.
void re_allocate_string(string_array& str, int n, std::optional<bool> exact = std::nullopt,
                        std::optional<std::string_view> init_val = std::nullopt);
void re_allocate_var_string(alloc_array<var_length_string_struct>& var_str, int n,
                            std::optional<bool> exact = std::nullopt,
                            const std::optional<var_length_string_struct>& init_val = std::nullopt);
void re_allocate_integer(alloc_array<int>& inte, int n, std::optional<bool> exact = std::nullopt,
                         std::optional<int> init_val = std::nullopt);
void re_allocate_complex(alloc_array<std::complex<double>>& cmpl, int n, std::optional<bool> exact = std::nullopt,
                         std::optional<std::complex<double>> init_val = std::nullopt);
void re_allocate_real(alloc_array<double>& re, int n, std::optional<bool> exact = std::nullopt,
                      std::optional<double> init_val = std::nullopt);
void re_allocate_all_pointer(alloc_array<all_pointer_struct>& a_ptr, int n, std::optional<bool> exact = std::nullopt);
void re_allocate_logical(alloc_array<logical_word>& logic, int n, std::optional<bool> exact = std::nullopt,
                         std::optional<logical_word> init_val = std::nullopt);

// Bounded members: indices n1..n2.
void re_allocate2_string(string_array& str, int n1, int n2, std::optional<bool> exact = std::nullopt,
                         std::optional<std::string_view> init_val = std::nullopt);
void re_allocate2_var_string(alloc_array<var_length_string_struct>& var_str, int n1, int n2,
                             std::optional<bool> exact = std::nullopt,
                             const std::optional<var_length_string_struct>& init_val = std::nullopt);
void re_allocate2_integer(alloc_array<int>& inte, int n1, int n2, std::optional<bool> exact = std::nullopt,
                          std::optional<int> init_val = std::nullopt);
void re_allocate2_complex(alloc_array<std::complex<double>>& cmpl, int n1, int n2,
                          std::optional<bool> exact = std::nullopt,
                          std::optional<std::complex<double>> init_val = std::nullopt);
void re_allocate2_real(alloc_array<double>& re, int n1, int n2, std::optional<bool> exact = std::nullopt,
                       std::optional<double> init_val = std::nullopt);
void re_allocate2_all_pointer(alloc_array<all_pointer_struct>& a_ptr, int n1, int n2,
                              std::optional<bool> exact = std::nullopt);
void re_allocate2_logical(alloc_array<logical_word>& logic, int n1, int n2, std::optional<bool> exact = std::nullopt,
                          std::optional<logical_word> init_val = std::nullopt);

// The length of one text that may be absent (std::nullopt: unallocated).
// New characters are all set to init_val's first character when given,
// blanks otherwise; a negative n counts as 0.
void re_allocate_var_string1(std::optional<std::string>& vstr, int n, std::optional<bool> exact = std::nullopt,
                             std::optional<std::string_view> init_val = std::nullopt);

// Two-dimensional members: upper bounds n1, n2, lower bounds lb1, lb2
// (default 1). The kept block is (lb1..min(n1, old ub1), lb2..min(n2, old ub2));
// index pairs of it that the old array does not hold are not copied.
void re_allocate_string2d(string_array2d& str2, int n1, int n2, std::optional<bool> exact = std::nullopt,
                          std::optional<std::string_view> init_val = std::nullopt,
                          std::optional<int> lb1 = std::nullopt, std::optional<int> lb2 = std::nullopt);
void re_allocate_var_string2d(alloc_array2<var_length_string_struct>& var_str2, int n1, int n2,
                              std::optional<bool> exact = std::nullopt,
                              const std::optional<var_length_string_struct>& init_val = std::nullopt,
                              std::optional<int> lb1 = std::nullopt, std::optional<int> lb2 = std::nullopt);
void re_allocate_integer2d(alloc_array2<int>& inte2, int n1, int n2, std::optional<bool> exact = std::nullopt,
                           std::optional<int> init_val = std::nullopt, std::optional<int> lb1 = std::nullopt,
                           std::optional<int> lb2 = std::nullopt);
void re_allocate_real2d(alloc_array2<double>& re2, int n1, int n2, std::optional<bool> exact = std::nullopt,
                        std::optional<double> init_val = std::nullopt, std::optional<int> lb1 = std::nullopt,
                        std::optional<int> lb2 = std::nullopt);
void re_allocate_logical2d(alloc_array2<logical_word>& logic2, int n1, int n2, std::optional<bool> exact = std::nullopt,
                           std::optional<logical_word> init_val = std::nullopt, std::optional<int> lb1 = std::nullopt,
                           std::optional<int> lb2 = std::nullopt);

// Pointer members: a block with indices 1..n; kept elements are taken by
// position from the old block's first element.
void re_associate_string(string_ptr_array& str, int n, std::optional<bool> exact = std::nullopt,
                         std::optional<std::string_view> init_val = std::nullopt);
void re_associate_var_string(ptr_array<var_length_string_struct>& var_str, int n,
                             std::optional<bool> exact = std::nullopt,
                             const std::optional<var_length_string_struct>& init_val = std::nullopt);
void re_associate_integer(ptr_array<int>& inte, int n, std::optional<bool> exact = std::nullopt,
                          std::optional<int> init_val = std::nullopt);
void re_associate_real(ptr_array<double>& re, int n, std::optional<bool> exact = std::nullopt,
                       std::optional<double> init_val = std::nullopt);
void re_associate_logical(ptr_array<logical_word>& logic, int n, std::optional<bool> exact = std::nullopt,
                          std::optional<logical_word> init_val = std::nullopt);

}  // namespace support
