// A small kit of numerical utility routines for the least-squares fits:
// size agreement checks, vector exchange, outer products, diagonal scaling
// and the re-ordering of a covariance matrix after a masked fit.
//
// Matrices are handled through `dmat_view`, a 1-based view with a column and
// a row stride, so that a routine can work on a leading block of a larger
// matrix (as the minimiser does with its mfit x mfit block) without copying.
// `dmatrix` owns a column-major matrix and hands out such views.
#pragma once
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace support {

// ---------------------------------------------------------------------------
// Views.

// A vector of n doubles, element i (1-based) at p[(i-1)*stride].
struct dvec_view {
  double* p = nullptr;
  int n = 0;
  std::ptrdiff_t stride = 1;

  dvec_view() = default;
  dvec_view(double* p_, int n_, std::ptrdiff_t stride_ = 1) : p(p_), n(n_), stride(stride_) {}
  dvec_view(std::span<double> s) : p(s.data()), n(static_cast<int>(s.size())), stride(1) {}
  double& operator()(int i) const { return p[(i - 1) * stride]; }
  int size() const { return n; }
};

// A matrix of nr x nc doubles, element (r, c) (1-based) at
// p[(r-1)*rs + (c-1)*cs].
struct dmat_view {
  double* p = nullptr;
  int nr = 0, nc = 0;
  std::ptrdiff_t rs = 1, cs = 0;

  double& operator()(int r, int c) const { return p[(r - 1) * rs + (c - 1) * cs]; }
  // The leading nr_ x nc_ block.
  dmat_view block(int nr_, int nc_) const { return {p, nr_, nc_, rs, cs}; }
  dvec_view row(int r) const { return {p + (r - 1) * rs, nc, cs}; }
  dvec_view col(int c) const { return {p + (c - 1) * cs, nr, rs}; }
};

// An owned nr x nc matrix, column-major, zero at construction.
// Element access checks the indices.
class dmatrix {
 public:
  dmatrix() = default;
  dmatrix(int nr, int nc) : nr_(nr), nc_(nc), v_(static_cast<std::size_t>(nr) * static_cast<std::size_t>(nc), 0.0) {}
  double& operator()(int r, int c);
  double operator()(int r, int c) const;
  int rows() const { return nr_; }
  int cols() const { return nc_; }
  dmat_view view() { return {v_.data(), nr_, nc_, 1, nr_}; }
  double* data() { return v_.data(); }
  const double* data() const { return v_.data(); }
  void fill(double x) { std::fill(v_.begin(), v_.end(), x); }

 private:
  int nr_ = 0, nc_ = 0;
  std::vector<double> v_;
};

// An owned nr x nc matrix of booleans, column-major.
class bmatrix {
 public:
  bmatrix() = default;
  bmatrix(int nr, int nc) : nr_(nr), nc_(nc), v_(static_cast<std::size_t>(nr) * static_cast<std::size_t>(nc), 0) {}
  bool operator()(int r, int c) const;
  void set(int r, int c, bool x);
  int rows() const { return nr_; }
  int cols() const { return nc_; }

 private:
  int nr_ = 0, nc_ = 0;
  std::vector<unsigned char> v_;
};

// ---------------------------------------------------------------------------
// Size agreement. Each returns the common size; when the sizes differ it
// writes " nrerror: an assert_eq failed with this tag:" followed by `tag`
// and ends the program (non-zero status) with "program terminated by
// assert_eq2", "... assert_eq3" or "... assert_eqn".
int assert_eq(long n1, long n2, std::string_view tag);
int assert_eq(long n1, long n2, long n3, std::string_view tag);
int assert_eq(std::initializer_list<long> n, std::string_view tag);
int assert_eq(std::span<const long> n, std::string_view tag);

// ---------------------------------------------------------------------------
// Exchange.
void swap(double& a, double& b);
// Exchanges the elements of two vectors of equal length (checked with
// assert_eq, tag "swap"); a vector exchanged with itself is unchanged.
void swap(dvec_view a, dvec_view b);
void swap(std::span<double> a, std::span<double> b);

// ---------------------------------------------------------------------------
// Outer products.
// out(r, c) = a(r) * b(c), each product rounded; out must be a.n x b.n.
void outerprod(dvec_view a, dvec_view b, dmat_view out);
dmatrix outerprod(dvec_view a, dvec_view b);
// out(r, c) = a(r) and b(c).
bmatrix outerand(std::span<const bool> a, std::span<const bool> b);

// ---------------------------------------------------------------------------
// Multiplies every diagonal element (i, i), i = 1..min(nr, nc), by `diag`.
void diagmult(dmat_view mat, double diag);

// ---------------------------------------------------------------------------
// Covariance re-ordering after a masked fit. On entry the leading mfit x mfit
// block of the ma x ma matrix `covar` (ma = size of maska) belongs to the
// fitted parameters in packed order; on return it is spread to the rows and
// columns of the parameters whose flag is true, in their order, and the rows
// and columns of the held parameters are zero. mfit must equal the number
// of true flags (checked, tag "covsrt").
void covsrt(dmat_view covar, std::span<const bool> maska, int mfit);

}  // namespace support
