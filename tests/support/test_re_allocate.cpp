/*
 * Tests of the re_allocate family, which resizes allocatable, fixed-length string, variable-length
 * record and pointer arrays. Elements whose indices the old and new ranges share keep their
 * values, and only new elements take the optional initial value. By default a call sets the new
 * size exactly, so it can shrink the array. With exact set to false, a request that fits inside
 * the current array leaves it untouched. The 1-D calls give an upper bound with lower bound 1, the
 * "2" calls give both bounds, the 2-D calls take optional lower bounds, and the re_associate calls
 * keep a pointer's block whenever they can.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/re_allocate.hpp"

using namespace support;

namespace {

// Returns n consecutive values starting at from; for example, iota_values(3) gives 1, 2, 3, so
// each kept element can be checked against its own index.
std::vector<int> iota_values(int n, int from = 1) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

}  // namespace

TEST(ReAllocate1d, CaptureBufferGrowsKeepingItsLines) {
  // Every element of this array is 300 characters long, so the initial value "init" is padded with
  // 296 blanks, as the check after the resize expects.
  string_array buf(300);
  re_allocate_string(buf, 20);
  for (int i = 1; i <= 20; ++i) buf(i) = std::string(300, static_cast<char>('a' + i % 26));
  // A copy is taken before growing, so the first 20 lines can be compared after the buffer has
  // been reallocated.
  const string_array before = buf;
  re_allocate_string(buf, 42, std::nullopt, std::string_view("init"));
  ASSERT_EQ(buf.size(), 42);
  EXPECT_EQ(buf.lbound(), 1);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(buf(i), before(i));
  for (int i = 21; i <= 42; ++i) EXPECT_EQ(buf(i), "init" + std::string(296, ' '));
  for (int i = 1; i <= 42; ++i) EXPECT_EQ(buf(i).size(), 300u);
}

TEST(ReAllocate1d, SameSizeExactAndInitialValueRules) {
  alloc_array<int> a;
  re_allocate_integer(a, 3, false, 7);  // first allocation ignores exact
  EXPECT_EQ(a.elements(), (std::vector<int>{7, 7, 7}));

  a.elements() = iota_values(10);
  re_allocate_integer(a, 10, std::nullopt, -1);  // same size: untouched, no initial value
  EXPECT_EQ(a.elements(), iota_values(10));
  re_allocate_integer(a, 5, false);  // non-exact never shrinks
  EXPECT_EQ(a.size(), 10);
  re_allocate_integer(a, 12, false, 0);  // grows to exactly 12
  EXPECT_EQ(a.elements(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));
  re_allocate_integer(a, 5);  // exact by default
  EXPECT_EQ(a.elements(), iota_values(5));
  // A negative size leaves an allocated, empty array; it neither fails nor deallocates.
  re_allocate_integer(a, -3);
  EXPECT_TRUE(a.allocated());
  EXPECT_EQ(a.size(), 0);

  alloc_array<double> r;
  re_allocate_real(r, 0);
  EXPECT_TRUE(r.allocated());
  EXPECT_EQ(r.size(), 0);

  alloc_array<std::complex<double>> c;
  // The initial value reaches only the elements a call adds, so element 2 keeps (1,-2) after the
  // second call while element 3 gets (0,5).
  re_allocate_complex(c, 2, std::nullopt, std::complex<double>(1, -2));
  re_allocate_complex(c, 3, std::nullopt, std::complex<double>(0, 5));
  EXPECT_EQ(c(2), std::complex<double>(1, -2));
  EXPECT_EQ(c(3), std::complex<double>(0, 5));
}

TEST(ReAllocate1d, TextsRecordsAndWords) {
  // The text length is fixed at 4, so "abcdef" is cut to "abcd" and "xy" is padded to "xy  ".
  string_array s(4);
  re_allocate_string(s, 1, std::nullopt, std::string_view("abcdef"));
  re_allocate_string(s, 2, std::nullopt, std::string_view("xy"));
  EXPECT_EQ(s(1), "abcd");
  EXPECT_EQ(s(2), "xy  ");

  alloc_array<var_length_string_struct> v;
  // A new record has an absent text unless an initial value is given.
  re_allocate_var_string(v, 2);
  v(1).str = "kept";
  EXPECT_FALSE(v(2).str.has_value());
  re_allocate_var_string(v, 4, std::nullopt, var_length_string_struct{""});
  EXPECT_EQ(v(1).str, "kept");
  EXPECT_FALSE(v(2).str.has_value());
  EXPECT_EQ(v(3).str, "");  // an empty text, not an absent one
  // An exact shrink to 1 keeps the first record's text.
  re_allocate_var_string(v, 1);
  EXPECT_EQ(v(1).str, "kept");

  double x = 1, y = 2;
  int i = 3;
  alloc_array<all_pointer_struct> p;
  re_allocate_all_pointer(p, 4);
  p(1).r = &x;
  p(3).r = &y;
  p(4).i = &i;
  // Shrinking copies only the pointer values of the first two records; it never writes through any
  // pointer.
  re_allocate_all_pointer(p, 2);
  EXPECT_EQ(p(1).r, &x);
  EXPECT_EQ(y, 2.0);  // targets of dropped records untouched
  re_allocate_all_pointer(p, 3);
  // Growing again gives a default record, not the one that was dropped at the shrink.
  EXPECT_EQ(p(3), all_pointer_struct{});

  alloc_array<logical_word> l;
  re_allocate_logical(l, 2);
  l(1) = static_cast<logical_word>(0x80000001u);  // not a plain 0/1 word
  l(2) = -1;
  // Kept logical words are copied bit for bit and are not normalised.
  re_allocate_logical(l, 5, std::nullopt, 0x12345678);
  EXPECT_EQ(l(1), static_cast<logical_word>(0x80000001u));
  EXPECT_EQ(l(2), -1);
  EXPECT_EQ(l(5), 0x12345678);
}

TEST(ReAllocate1d, BoundedRanges) {
  alloc_array<int> a;
  re_allocate2_integer(a, 1, 10);
  a.elements() = iota_values(10);
  // The old range 1..10 and the new range 5..15 share 5..10, which keep their values; 11..15 get
  // 0, and 1..4 are lost.
  re_allocate2_integer(a, 5, 15, std::nullopt, 0);
  EXPECT_EQ(a.lbound(), 5);
  EXPECT_EQ(a.ubound(), 15);
  for (int i = 5; i <= 10; ++i) EXPECT_EQ(a(i), i);
  EXPECT_EQ(a(11), 0);

  alloc_array<int> b;
  re_allocate2_integer(b, 1, 10);
  b.elements() = iota_values(10);
  re_allocate2_integer(b, 3, 8, false);  // inside: untouched, bounds included
  EXPECT_EQ(b.lbound(), 1);
  EXPECT_EQ(b.size(), 10);
  // This request does not fit inside 1..10 because 0 lies below it, so even without exact the
  // array takes exactly 0..5, dropping 6..10 and filling index 0 with -1.
  re_allocate2_integer(b, 0, 5, false, -1);
  EXPECT_EQ(b.lbound(), 0);
  EXPECT_EQ(b.elements(), (std::vector<int>{-1, 1, 2, 3, 4, 5}));

  alloc_array<double> e;
  // An upper bound below the lower bound gives an empty array; the repeated request keeps it
  // empty, so the initial value fills nothing.
  re_allocate2_real(e, 1, 0);
  re_allocate2_real(e, 1, 0, std::nullopt, 3.0);
  EXPECT_EQ(e.size(), 0);

  string_array s(3);
  // Bounds can be negative; "q" is padded to the fixed length 3.
  re_allocate2_string(s, -1, 1, std::nullopt, std::string_view("q"));
  EXPECT_EQ(s(-1), "q  ");
}

TEST(ReAllocate1d, VariableLengthText) {
  std::optional<std::string> v = std::string("0123456789");
  // The text itself is resized, not an array; without exact, 4 does not shorten a 10-character
  // text.
  re_allocate_var_string1(v, 4, false);
  EXPECT_EQ(v, "0123456789");
  // Only the first character of the initial value is repeated, so "*#" adds "**".
  re_allocate_var_string1(v, 12, std::nullopt, std::string_view("*#"));
  EXPECT_EQ(v, "0123456789**");
  re_allocate_var_string1(v, 4);
  EXPECT_EQ(v, "0123");
  std::optional<std::string> none;
  // An absent text becomes blanks of the requested length.
  re_allocate_var_string1(none, 3);
  EXPECT_EQ(none, "   ");
}

TEST(ReAllocate2d, UpperBoundsRulesAndKeptCorner) {
  // Stores 10*i+j at each index pair, so a value such as 32 shows which cell (3,2) it came from
  // after a resize.
  auto filled = [](int lo, int n1, int n2) {
    alloc_array2<int> a;
    // The arguments are the upper bounds, then exact, the initial value, and the lower bounds of
    // each dimension.
    re_allocate_integer2d(a, n1, n2, std::nullopt, std::nullopt, lo, lo);
    for (int j = lo; j <= n2; ++j)
      for (int i = lo; i <= n1; ++i) a(i, j) = 10 * i + j;
    return a;
  };
  alloc_array2<int> a;
  // A first allocation with exact false still takes bounds 1..3 by 1..2, all set to 5.
  re_allocate_integer2d(a, 3, 2, false, 5);
  EXPECT_EQ(a.lbound(1), 1);
  EXPECT_EQ(a.ubound(1), 3);
  EXPECT_EQ(a.ubound(2), 2);
  EXPECT_EQ(a(3, 2), 5);

  a = filled(1, 3, 2);
  // The requested lower bound 0 and the value 9 are ignored too, since only the upper bounds
  // decide whether anything changes.
  re_allocate_integer2d(a, 3, 2, std::nullopt, 9, 0);  // same upper bounds: untouched
  EXPECT_EQ(a.lbound(1), 1);
  EXPECT_EQ(a(3, 2), 32);
  // The kept 3 by 2 corner keeps its values, and every new cell in either dimension gets 7.
  re_allocate_integer2d(a, 5, 4, std::nullopt, 7);
  EXPECT_EQ(a.ubound(1), 5);
  EXPECT_EQ(a.ubound(2), 4);
  EXPECT_EQ(a(2, 1), 21);
  EXPECT_EQ(a(3, 2), 32);
  EXPECT_EQ(a(4, 1), 7);
  EXPECT_EQ(a(1, 3), 7);

  a = filled(1, 5, 4);
  re_allocate_integer2d(a, 3, 2);
  EXPECT_EQ(a.ubound(1), 3);
  EXPECT_EQ(a.ubound(2), 2);
  EXPECT_EQ(a(3, 2), 32);

  a = filled(1, 5, 4);
  // Without exact, 3 by 2 and then 5 by 3 both fit inside 5 by 4, so nothing changes.
  re_allocate_integer2d(a, 3, 2, false);
  re_allocate_integer2d(a, 5, 3, false);
  EXPECT_EQ(a.ubound(2), 4);
  re_allocate_integer2d(a, 6, 2, false, 0);  // grows one dimension, shrinks the other
  EXPECT_EQ(a.ubound(1), 6);
  EXPECT_EQ(a.ubound(2), 2);
  EXPECT_EQ(a(5, 2), 52);
  EXPECT_EQ(a(6, 1), 0);

  a = filled(0, 4, 4);
  // With lower bounds 0 kept, the whole 0..4 by 0..4 block survives, and new cells get -1.
  re_allocate_integer2d(a, 6, 6, std::nullopt, -1, 0, 0);
  EXPECT_EQ(a(0, 0), 0);
  EXPECT_EQ(a(4, 4), 44);
  EXPECT_EQ(a(5, 0), -1);
  a = filled(0, 4, 4);
  re_allocate_integer2d(a, 6, 6, std::nullopt, -1);  // kept block starts at the requested bounds
  EXPECT_EQ(a.lbound(1), 1);
  // Cell (1,1) keeps 11, while row and column 0 of the old array are dropped.
  EXPECT_EQ(a(1, 1), 11);
  EXPECT_EQ(a(4, 4), 44);
  EXPECT_EQ(a(1, 6), -1);
}

TEST(ReAllocate2d, EmptyDimensionsAndRequestsOutsideTheOldArray) {
  alloc_array2<double> r;
  // An upper bound of 0 gives an extent of 0 in that dimension.
  re_allocate_real2d(r, 0, 3);
  EXPECT_EQ(r.extent(1), 0);
  EXPECT_EQ(r.ubound(1), 0);
  re_allocate_real2d(r, 0, 3, std::nullopt, 1.0);  // upper bound 0 equals the empty one's
  EXPECT_EQ(r.extent(1), 0);

  // Lower bound below the old one while the block is not empty: only the
  // index pairs the old array holds are carried over.
  alloc_array2<int> a;
  re_allocate_integer2d(a, 5, 5, std::nullopt, 1);
  re_allocate_integer2d(a, 5, 6, std::nullopt, 0, 0);
  EXPECT_EQ(a.lbound(1), 0);
  EXPECT_EQ(a(0, 1), 0);
  EXPECT_EQ(a(1, 1), 1);
  EXPECT_EQ(a(5, 5), 1);
  EXPECT_EQ(a(5, 6), 0);

  // The 2-D string array has fixed length 4, with the same cutting and padding as the 1-D array; a
  // resize keeps that length.
  string_array2d s(4);
  re_allocate_string2d(s, 1, 1, std::nullopt, std::string_view("abcdef"));
  re_allocate_string2d(s, 2, 1, std::nullopt, std::string_view("xy"));
  EXPECT_EQ(s(1, 1), "abcd");
  EXPECT_EQ(s(2, 1), "xy  ");
  EXPECT_EQ(s.len(), 4u);

  alloc_array2<var_length_string_struct> v;
  re_allocate_var_string2d(v, 1, 1);
  v(1, 1).str = "t";
  re_allocate_var_string2d(v, 2, 2, std::nullopt, var_length_string_struct{"n"});
  EXPECT_EQ(v(1, 1).str, "t");
  EXPECT_EQ(v(2, 2).str, "n");

  alloc_array2<logical_word> l;
  re_allocate_logical2d(l, 1, 1, std::nullopt, static_cast<logical_word>(0xdeadbeefu));
  // The logical word of the kept cell is carried over unchanged.
  re_allocate_logical2d(l, 2, 1);
  EXPECT_EQ(l(1, 1), static_cast<logical_word>(0xdeadbeefu));
}

TEST(ReAssociate, PointerBlocks) {
  ptr_array<int> p;
  // A size of 0 still leaves the pointer associated with an empty block.
  re_associate_integer(p, 0);
  ASSERT_TRUE(p.associated());
  EXPECT_EQ(p.size(), 0);
  p.deallocate();

  re_associate_integer(p, 5, std::nullopt, 3);
  for (int i = 1; i <= 5; ++i) p(i) = i;
  // The copy points at the same block, so same_block shows whether later calls kept the block.
  const ptr_array<int> alias = p;
  re_associate_integer(p, 5, std::nullopt, 0);
  EXPECT_TRUE(p.same_block(alias));
  // A shrink without exact keeps the block and its contents, so the alias still reads 5 at index
  // 5.
  re_associate_integer(p, 3, false);
  EXPECT_TRUE(p.same_block(alias));
  EXPECT_EQ(alias(5), 5);
  re_associate_integer(p, 8, std::nullopt, 0);  // moves to a new block; the old one is released
  EXPECT_FALSE(p.same_block(alias));
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(p(i), i);
  for (int i = 6; i <= 8; ++i) EXPECT_EQ(p(i), 0);
  p.deallocate();

  ptr_array<double> q;
  // Elements are carried over by position from the old lower bound, not by index: new q(1) takes
  // old q(0)=0.0, and new q(5) takes old q(4)=4*1.5=6.0.
  q.allocate(0, 9);
  for (int i = 0; i <= 9; ++i) q(i) = i * 1.5;
  re_associate_real(q, 5);
  EXPECT_EQ(q.lbound(), 1);
  EXPECT_EQ(q.ubound(), 5);
  EXPECT_EQ(q(1), 0.0);
  EXPECT_EQ(q(5), 6.0);
  q.deallocate();

  string_ptr_array s(4);
  re_associate_string(s, 2, std::nullopt, std::string_view("abcdef"));
  EXPECT_EQ(s(2), "abcd");
  re_associate_string(s, 3, std::nullopt, std::string_view("z"));
  EXPECT_EQ(s(1), "abcd");
  EXPECT_EQ(s(3), "z   ");
  s.deallocate();

  ptr_array<var_length_string_struct> v;
  re_associate_var_string(v, 1);
  v(1).str = "kept";
  re_associate_var_string(v, 2);
  EXPECT_EQ(v(1).str, "kept");
  EXPECT_FALSE(v(2).str.has_value());
  v.deallocate();

  ptr_array<logical_word> l;
  // The value -2 fills the first element; the second call's value 1 only fills element 2.
  re_associate_logical(l, 1, std::nullopt, -2);
  re_associate_logical(l, 2, std::nullopt, 1);
  EXPECT_EQ(l(1), -2);
  l.deallocate();

  logical_word w = 0;
  // The word's bits are copied into w unchanged.
  transfer_logical(static_cast<logical_word>(0xffff0000u), w);
  EXPECT_EQ(w, static_cast<logical_word>(0xffff0000u));
}

TEST(ReAllocateDeathTest, IndexOutsideTheArrayStops) {
  alloc_array<int> a;
  re_allocate_integer(a, 3);
  // Index checking stops the program with a message naming the index and the valid range.
  EXPECT_DEATH(a(4) = 1, "array index 4 outside its range 1 to 3");
}
