/*
 * Index-checked access to owned matrices, size checks, vector exchange, outer products, diagonal
 * scaling and covariance re-ordering. Owned matrices are column-major with 1-based indices. The
 * routines themselves work through strided views, so they can act in place on rows, columns or a
 * leading block. A size mismatch never returns: assert_eq prints the tag and ends the program, and
 * this is how swap, outerprod and covsrt check their arguments.
 */
#include "support/numkit.hpp"

#include <iostream>
#include <string>

#include "support/farray.hpp"
#include "support/fortran_format.hpp"

namespace support {

double& dmatrix::operator()(int r, int c) {
  if (r < 1 || r > nr_) array_index_error(r, 1, nr_);
  if (c < 1 || c > nc_) array_index_error(c, 1, nc_);
  // In a 3 x 2 matrix, element (2, 2) sits at 1*3 + 1 = 4.
  return v_[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(nr_) + static_cast<std::size_t>(r - 1)];
}

// Reuses the checked non-const access; only the value read is returned.
double dmatrix::operator()(int r, int c) const { return const_cast<dmatrix&>(*this)(r, c); }

bool bmatrix::operator()(int r, int c) const {
  if (r < 1 || r > nr_) array_index_error(r, 1, nr_);
  if (c < 1 || c > nc_) array_index_error(c, 1, nc_);
  return v_[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(nr_) + static_cast<std::size_t>(r - 1)] != 0;
}

void bmatrix::set(int r, int c, bool x) {
  if (r < 1 || r > nr_) array_index_error(r, 1, nr_);
  if (c < 1 || c > nc_) array_index_error(c, 1, nc_);
  v_[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(nr_) + static_cast<std::size_t>(r - 1)] = x ? 1 : 0;
}

namespace {

// Output goes to standard output and is flushed before exit(1), which ends the program without
// unwinding.
[[noreturn]] void assert_eq_failed(std::string_view tag, const char* which) {
  write_list(std::cout, "nrerror: an assert_eq failed with this tag:", std::string(tag));
  write_list(std::cout, std::string("program terminated by ") + which);
  std::cout.flush();
  std::exit(1);
}

}  // namespace

int assert_eq(long n1, long n2, std::string_view tag) {
  if (n1 != n2) assert_eq_failed(tag, "assert_eq2");
  return static_cast<int>(n1);
}

int assert_eq(long n1, long n2, long n3, std::string_view tag) {
  if (n1 != n2 || n2 != n3) assert_eq_failed(tag, "assert_eq3");
  return static_cast<int>(n1);
}

int assert_eq(std::span<const long> n, std::string_view tag) {
  // An empty list has no common size, so it counts as a failure.
  if (n.empty()) assert_eq_failed(tag, "assert_eqn");
  for (long v : n)
    if (v != n[0]) assert_eq_failed(tag, "assert_eqn");
  return static_cast<int>(n[0]);
}

int assert_eq(std::initializer_list<long> n, std::string_view tag) {
  return assert_eq(std::span<const long>(n.begin(), n.size()), tag);
}

void swap(double& a, double& b) {
  const double t = a;
  a = b;
  b = t;
}

void swap(dvec_view a, dvec_view b) {
  const int n = assert_eq(a.n, b.n, "swap");
  // Same start and same stride means the same elements, so there is nothing to exchange.
  if (a.p == b.p && a.stride == b.stride) return;
  for (int i = 1; i <= n; ++i) swap(a(i), b(i));
}

void swap(std::span<double> a, std::span<double> b) { swap(dvec_view(a), dvec_view(b)); }

void outerprod(dvec_view a, dvec_view b, dmat_view out) {
  assert_eq(a.n, out.nr, "outerprod");
  assert_eq(b.n, out.nc, "outerprod");
  for (int c = 1; c <= b.n; ++c)
    for (int r = 1; r <= a.n; ++r) out(r, c) = a(r) * b(c);
}

dmatrix outerprod(dvec_view a, dvec_view b) {
  dmatrix m(a.n, b.n);
  outerprod(a, b, m.view());
  return m;
}

bmatrix outerand(std::span<const bool> a, std::span<const bool> b) {
  const int na = static_cast<int>(a.size()), nb = static_cast<int>(b.size());
  bmatrix m(na, nb);
  for (int c = 1; c <= nb; ++c)
    for (int r = 1; r <= na; ++r) m.set(r, c, a[static_cast<std::size_t>(r - 1)] && b[static_cast<std::size_t>(c - 1)]);
  return m;
}

void diagmult(dmat_view mat, double diag) {
  // The diagonal stops at the shorter side, e.g. a 3 x 5 view scales (1,1) through (3,3).
  const int n = mat.nr < mat.nc ? mat.nr : mat.nc;
  for (int i = 1; i <= n; ++i) mat(i, i) *= diag;
}

void covsrt(dmat_view covar, std::span<const bool> maska, int mfit) {
  // ma is the matrix side, which must be square and equal the mask length.
  const int ma = assert_eq(covar.nr, covar.nc, static_cast<long>(maska.size()), "covsrt");
  int nfit = 0;
  for (bool m : maska) nfit += m ? 1 : 0;
  assert_eq(nfit, mfit, "covsrt");
  // Rows and columns past the packed block carry nothing.
  for (int c = 1; c <= ma; ++c)
    for (int r = 1; r <= ma; ++r)
      if (r > mfit || c > mfit) covar(r, c) = 0.0;
  // Move packed position k to parameter j, from the last fitted parameter
  // down, exchanging whole columns and then whole rows: the place a value
  // leaves is one no later parameter will claim.
  int k = mfit;
  // With maska {T, F, T} and mfit 2: j = 3 takes packed 2 by exchanging with column and row 2, and
  // j = 1 takes packed 1, where the swap returns early. Row and column 2 end up zero.
  for (int j = ma; j >= 1; --j) {
    if (!maska[static_cast<std::size_t>(j - 1)]) continue;
    swap(covar.col(k), covar.col(j));
    swap(covar.row(k), covar.row(j));
    --k;
  }
}

}  // namespace support
