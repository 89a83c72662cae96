// Matrix inversion through LAPACK (dgetrf, dgecon, dgetri).
#pragma once

namespace support {

// `mat` and `mat_inv`: n x n, stored by columns (mat_inv may not alias mat).
// ok = false on an exactly zero pivot (mat_inv then holds the LU factors).
void mat_inverse(int n, const double* mat, double* mat_inv, bool* ok = nullptr, bool print_err = false);

}  // namespace support
