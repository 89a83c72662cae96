// Fixed-size arrays with the index range of the data they model
// (buttons 1..4, BPM numbers 0..5000, orbits 1..3000). An index outside
// the range stops the program with a message instead of touching memory
// that belongs to something else.
#pragma once
#include <array>
#include <cstddef>

namespace support {

[[noreturn]] void array_index_error(long index, long lo, long hi);

template <class T, int Lo, int Hi>
class farray {
  static_assert(Hi >= Lo, "empty index range");

 public:
  static constexpr int lbound = Lo;
  static constexpr int ubound = Hi;
  static constexpr std::size_t extent = static_cast<std::size_t>(Hi - Lo + 1);

  T& operator()(int i) {
    if (i < Lo || i > Hi) array_index_error(i, Lo, Hi);
    return v_[static_cast<std::size_t>(i - Lo)];
  }
  const T& operator()(int i) const {
    if (i < Lo || i > Hi) array_index_error(i, Lo, Hi);
    return v_[static_cast<std::size_t>(i - Lo)];
  }
  void fill(const T& x) { v_.fill(x); }
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  auto begin() { return v_.begin(); }
  auto end() { return v_.end(); }
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }
  bool operator==(const farray&) const = default;

 private:
  std::array<T, extent> v_{};
};

}  // namespace support
