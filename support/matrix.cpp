#include "support/matrix.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "support/out_io.hpp"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
             int* info);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, std::size_t norm_len);
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda, double* work,
               std::size_t norm_len);
}

namespace support {

namespace {

// LU factorisation with the reciprocal condition number in the 1-norm:
// the norm is taken before the factorisation, rcond is 0 when the
// factorisation fails or the norm is not above the smallest normal number.
int getrf_with_rcond(int n, double* a, int* ipiv, double& rcond) {
  const int lda = std::max(n, 1);
  const char norm = '1';
  std::vector<double> work(static_cast<std::size_t>(std::max(4 * n, 1)));
  std::vector<int> iwork(static_cast<std::size_t>(std::max(n, 1)));
  const double anorm = dlange_(&norm, &n, &n, a, &lda, work.data(), 1);
  int info = 0;
  dgetrf_(&n, &n, a, &lda, ipiv, &info);
  rcond = 0.0;
  if (info == 0 && anorm > std::numeric_limits<double>::min()) {
    int info_con = 0;
    dgecon_(&norm, &n, a, &lda, &anorm, &rcond, work.data(), iwork.data(), &info_con, 1);
  }
  return info;
}

int getri(int n, double* a, const int* ipiv) {
  const int lda = std::max(n, 1);
  int info = 0;
  int lwork = -1;
  double wsize = 0.0;
  dgetri_(&n, a, &lda, ipiv, &wsize, &lwork, &info);
  lwork = std::max(static_cast<int>(wsize), std::max(n, 1));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgetri_(&n, a, &lda, ipiv, work.data(), &lwork, &info);
  return info;
}

}  // namespace

void mat_inverse(int n, const double* mat, double* mat_inv, bool* ok, bool print_err) {
  if (n <= 0) {
    if (ok) *ok = true;
    return;
  }
  std::vector<int> indx(static_cast<std::size_t>(n));
  std::copy(mat, mat + static_cast<std::ptrdiff_t>(n) * n, mat_inv);

  double rcond = 0.0;
  const int info1 = getrf_with_rcond(n, mat_inv, indx.data(), rcond);
  // The inversion is attempted whatever the factorisation gave: after a zero
  // pivot it reports failure as well and leaves the factors in place.
  const int info2 = getri(n, mat_inv, indx.data());

  if (info1 != 0 || info2 != 0) {
    if (print_err) out_io_line12(7, "mat_inverse", {"SINGULAR MATRIX."});
    if (ok) *ok = false;
    return;
  }
  if (ok) *ok = true;
  // 1e-13 as held in single precision, compared in double.
  if (print_err && rcond < static_cast<double>(1e-13f)) {
    out_io_line12(3, "mat_inverse", {"NEARLY SINGULAR MATRIX."});
  }
}

}  // namespace support
