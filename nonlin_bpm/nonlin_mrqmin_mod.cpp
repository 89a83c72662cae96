// Levenberg-Marquardt step routine and Gauss-Jordan elimination of the
// nonlinear reconstruction.
#include "nonlin_bpm/nonlin_mrqmin_mod.hpp"

#include <cmath>
#include <vector>

#include "support/err_exit.hpp"

namespace nonlin_bpm {

// gaussj sets this flag but never clears it; only nonlin_mrqmin clears it, so code that calls
// gaussj directly must reset it first.
bool nonlin_mrqmin_error = false;

namespace {

// Working state of the open fit.
struct mrq_state {
  // True from a start call until the closing call; a step or closing call made while this is false
  // ends the run through nrerror.
  bool open = false;
  int mfit = 0;
  // Chi-square at the currently accepted parameters; a trial step is kept only when it lowers this
  // value.
  double ochisq = 0;
  // atry holds trial parameters in full order (ma). beta is the right-hand side at the accepted
  // point and da the solved step, both using only their first mfit entries.
  std::vector<double> atry, beta, da;  // da: ma x 1
};
// There is one working state for the whole process, so only one fit can be open at a time; a new
// start call discards any fit still open.
mrq_state st;

// Model values and normal equations at parameters p: A (leading mfit x mfit
// block) and v (first mfit entries); chisq at p.
void mrqcof(std::span<const double> y, std::span<const double> sig, std::span<const double> p,
            std::span<const bool> maska, mrq_model_func model_func, support::dmat_view A, double* v,
            double& chisq) {
  const int ndata = static_cast<int>(y.size());
  const int ma = static_cast<int>(p.size());
  // Small fits (the position fit has 4 x 3) stay on the stack.
  constexpr int small = 16;
  // Each buffer holds up to 16 entries, and dyda_s holds 16 x 16, so any fit with ndata and ma
  // both at most 16 fits on the stack.
  double ymod_s[small], dyda_s[small * small], dy_s[small], sig2i_s[small], wt_s[small];
  std::vector<double> ymod_v, dyda_v, dy_v, sig2i_v, wt_v;
  double *ymod = ymod_s, *dyda = dyda_s, *dy = dy_s, *sig2i = sig2i_s, *wt = wt_s;
  if (ndata > small || ma > small) {
    ymod_v.assign(static_cast<std::size_t>(ndata), 0.0);
    dyda_v.assign(static_cast<std::size_t>(ndata) * static_cast<std::size_t>(ma), 0.0);
    dy_v.assign(static_cast<std::size_t>(ndata), 0.0);
    sig2i_v.assign(static_cast<std::size_t>(ndata), 0.0);
    wt_v.assign(static_cast<std::size_t>(ndata), 0.0);
    ymod = ymod_v.data();
    dyda = dyda_v.data();
    dy = dy_v.data();
    sig2i = sig2i_v.data();
    wt = wt_v.data();
  } else {
    // The heap path gets zeros from assign, so zeroing here means model_func starts from a zeroed
    // derivative matrix on either path.
    for (int i = 0; i < ndata * ma; ++i) dyda[i] = 0;
  }
  support::dmat_view dv{dyda, ndata, ma, 1, ndata};
  model_func(p, std::span<double>(ymod, static_cast<std::size_t>(ndata)), dv);
  for (int i = 1; i <= ndata; ++i) {
    sig2i[i - 1] = 1.0 / (sig[static_cast<std::size_t>(i - 1)] * sig[static_cast<std::size_t>(i - 1)]);
    dy[i - 1] = y[static_cast<std::size_t>(i - 1)] - ymod[i - 1];
  }
  // j and k count only the fitted parameters, packing them into the leading mfit block. For
  // example, maska = (true, false, true) puts parameters 1 and 3 into rows and columns 1 and 2.
  int j = 0;
  for (int l = 1; l <= ma; ++l) {
    if (!maska[static_cast<std::size_t>(l - 1)]) continue;
    ++j;
    for (int i = 1; i <= ndata; ++i) wt[i - 1] = dv(i, l) * sig2i[i - 1];
    int k = 0;
    // Only m <= l is computed; writing both A(j, k) and A(k, j) fills the symmetric upper half.
    for (int m = 1; m <= l; ++m) {
      if (!maska[static_cast<std::size_t>(m - 1)]) continue;
      ++k;
      double s = 0;
      for (int i = 1; i <= ndata; ++i) s += wt[i - 1] * dv(i, m);
      A(j, k) = s;
      A(k, j) = s;
    }
    double s = 0;
    for (int i = 1; i <= ndata; ++i) s += dy[i - 1] * wt[i - 1];
    v[j - 1] = s;
  }
  double c = 0;
  // Chi-square sums over every data point, whatever the mask.
  for (int i = 1; i <= ndata; ++i) c += (dy[i - 1] * dy[i - 1]) * sig2i[i - 1];
  chisq = c;
}

}  // namespace

void nonlin_mrqmin(std::span<const double> y, std::span<const double> sig, std::span<double> a,
                   std::span<const bool> maska, support::dmat_view covar, support::dmat_view alpha, double& chisq,
                   mrq_model_func model_func, double& alamda) {
  nonlin_mrqmin_error = false;
  support::assert_eq(static_cast<long>(y.size()), static_cast<long>(sig.size()), "mrqmin: ndata");
  const int ma = support::assert_eq({static_cast<long>(a.size()), static_cast<long>(maska.size()), covar.nr,
                                     covar.nc, alpha.nr, alpha.nc},
                                    "mrqmin: ma");
  int mfit = 0;
  for (bool m : maska)
    if (m) ++mfit;
  st.mfit = mfit;

  if (alamda < 0) {
    st.atry.assign(static_cast<std::size_t>(ma), 0.0);
    st.beta.assign(static_cast<std::size_t>(ma), 0.0);
    st.da.assign(static_cast<std::size_t>(ma), 0.0);
    st.open = true;
    alamda = 0.001;
    // The start call puts the normal equations at the starting a into alpha and beta.
    mrqcof(y, sig, a, maska, model_func, alpha, st.beta.data(), chisq);
    st.ochisq = chisq;
    for (int i = 0; i < ma; ++i) st.atry[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i)];
  } else if (!st.open) {
    support::nrerror("nonlin_mrqmin: step or closing call without a start call");
  }

  // The damped system is built in covar's leading block so that alpha stays intact. For example,
  // alamda = 0.001 scales its diagonal by 1.001.
  support::dmat_view cblock = covar.block(mfit, mfit);
  for (int r = 1; r <= mfit; ++r)
    for (int c = 1; c <= mfit; ++c) cblock(r, c) = alpha(r, c);
  support::diagmult(cblock, 1.0 + alamda);
  for (int r = 1; r <= mfit; ++r) st.da[static_cast<std::size_t>(r - 1)] = st.beta[static_cast<std::size_t>(r - 1)];
  // The leading dimension is kept at least 1 so the view stays well formed when mfit is 0.
  support::dmat_view dav{st.da.data(), mfit, 1, 1, std::max(mfit, 1)};
  gaussj(cblock, dav);

  // With alamda = 0 there is no damping, so cblock now holds the inverse of alpha, which is the
  // covariance.
  if (alamda == 0.0) {
    support::covsrt(covar, maska, mfit);
    support::covsrt(alpha, maska, mfit);
    st.atry.clear();
    st.beta.clear();
    st.da.clear();
    st.open = false;
    return;
  }
  // After a singular matrix, a, alpha, chisq and alamda are unchanged and the fit stays open.
  if (nonlin_mrqmin_error) return;

  int j = 0;
  for (int l = 1; l <= ma; ++l) {
    double step = 0.0;
    // Masked parameters get a zero step and keep their value in atry.
    if (maska[static_cast<std::size_t>(l - 1)]) step = st.da[static_cast<std::size_t>(j++)];
    st.atry[static_cast<std::size_t>(l - 1)] = a[static_cast<std::size_t>(l - 1)] + step;
  }
  // The trial normal equations go into covar and da, so alpha and beta still hold the accepted
  // point if the step is rejected.
  mrqcof(y, sig, st.atry, maska, model_func, covar, st.da.data(), chisq);
  // On success alamda drops tenfold (0.001 to 0.0001) and the trial becomes the accepted point. On
  // failure it grows tenfold and chisq reports the old value.
  if (chisq < st.ochisq) {
    alamda = 0.1 * alamda;
    st.ochisq = chisq;
    for (int r = 1; r <= mfit; ++r) {
      for (int c = 1; c <= mfit; ++c) alpha(r, c) = covar(r, c);
      st.beta[static_cast<std::size_t>(r - 1)] = st.da[static_cast<std::size_t>(r - 1)];
    }
    for (int l = 0; l < ma; ++l) a[static_cast<std::size_t>(l)] = st.atry[static_cast<std::size_t>(l)];
  } else {
    alamda = 10.0 * alamda;
    chisq = st.ochisq;
  }
}

void gaussj(support::dmat_view a, support::dmat_view b) {
  const int n = support::assert_eq(a.nr, a.nc, b.nr, "gaussj");
  const int m = b.nc;
  constexpr int small = 16;
  int ipiv_s[small], indxr_s[small], indxc_s[small];
  double dumc_s[small];
  std::vector<int> ipiv_v, indxr_v, indxc_v;
  std::vector<double> dumc_v;
  int *ipiv = ipiv_s, *indxr = indxr_s, *indxc = indxc_s;
  double* dumc = dumc_s;
  if (n > small) {
    ipiv_v.assign(static_cast<std::size_t>(n), 0);
    indxr_v.assign(static_cast<std::size_t>(n), 0);
    indxc_v.assign(static_cast<std::size_t>(n), 0);
    dumc_v.assign(static_cast<std::size_t>(n), 0.0);
    ipiv = ipiv_v.data();
    indxr = indxr_v.data();
    indxc = indxc_v.data();
    dumc = dumc_v.data();
  }
  // ipiv marks each index already used as a pivot; the search skips any row or column whose index
  // is marked.
  for (int r = 0; r < n; ++r) ipiv[r] = 0;

  for (int i = 1; i <= n; ++i) {
    // Pivot: largest magnitude among rows and columns not yet used, scanning
    // columns outer and rows inner; the first entry met starts the search.
    bool have = false;
    int irow = 1, icol = 1;
    double big = 0;
    for (int c = 1; c <= n; ++c) {
      if (ipiv[c - 1] != 0) continue;
      for (int r = 1; r <= n; ++r) {
        if (ipiv[r - 1] != 0) continue;
        const double v = std::fabs(a(r, c));
        if (!have || v > big) {
          have = true;
          big = v;
          irow = r;
          icol = c;
        }
      }
    }
    ipiv[icol - 1] += 1;
    // The pivot is moved onto the diagonal by a row swap; indxr and indxc record it so the
    // matching column swap can be applied at the end.
    if (irow != icol) {
      support::swap(a.row(irow), a.row(icol));
      if (m > 0) support::swap(b.row(irow), b.row(icol));
    }
    indxr[i - 1] = irow;
    indxc[i - 1] = icol;
    if (a(icol, icol) == 0.0) {
      nonlin_mrqmin_error = true;
      return;
    }
    const double pivinv = 1.0 / a(icol, icol);
    // The pivot cell is set to 1 before scaling, so that after the row is scaled it holds pivinv;
    // this is the in-place inversion step.
    a(icol, icol) = 1.0;
    for (int c = 1; c <= n; ++c) a(icol, c) = a(icol, c) * pivinv;
    for (int c = 1; c <= m; ++c) b(icol, c) = b(icol, c) * pivinv;
    // Column icol is saved before it is zeroed, so that every row is eliminated with its original
    // multiplier.
    for (int r = 1; r <= n; ++r) dumc[r - 1] = a(r, icol);
    for (int r = 1; r <= n; ++r) a(r, icol) = 0.0;
    a(icol, icol) = pivinv;
    for (int r = 1; r <= n; ++r) {
      if (r == icol) continue;
      for (int c = 1; c <= n; ++c) a(r, c) = a(r, c) - dumc[r - 1] * a(icol, c);
      for (int c = 1; c <= m; ++c) b(r, c) = b(r, c) - dumc[r - 1] * b(icol, c);
    }
  }
  // Column swaps are undone in reverse order, turning the permuted result into the inverse of the
  // original a.
  for (int l = n; l >= 1; --l)
    if (indxr[l - 1] != indxc[l - 1]) support::swap(a.col(indxr[l - 1]), a.col(indxc[l - 1]));
}

}  // namespace nonlin_bpm
