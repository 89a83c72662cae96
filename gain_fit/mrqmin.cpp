#include "gain_fit/mrqmin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "gain_fit/vector_clones.hpp"
#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"

namespace gain_fit {

using support::dmat_view;

// ---------------------------------------------------------------------------
// Gauss-Jordan elimination.

namespace {

void singular_pivot_message() {
  support::list_writer w;
  w << "gaussj: singular matrix (2)";
  std::string line = w.str();
  std::cout << line;
  std::cout.flush();
  while (!line.empty() && line.back() == '\n') line.pop_back();
  support::unit_write_line(111, line);
}

}  // namespace

void gaussj(dmat_view a, dmat_view b) {
  const int n = support::assert_eq(a.nr, a.nc, b.nr, "gaussj");
  const int m = b.nc;
  if (n == 0) return;
  std::vector<int> ipiv(static_cast<std::size_t>(n), 0), indxr(static_cast<std::size_t>(n)),
      indxc(static_cast<std::size_t>(n));
  std::vector<double> dumc(static_cast<std::size_t>(n));
  std::unique_ptr<bool[]> lpiv(new bool[static_cast<std::size_t>(n)]);
  support::dmatrix prod_a, prod_b;
  auto ip = [&](int k) -> int& { return ipiv[static_cast<std::size_t>(k - 1)]; };

  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= n; ++k) lpiv[static_cast<std::size_t>(k - 1)] = (ip(k) == 0);
    const support::bmatrix eligible = support::outerand(std::span<const bool>(lpiv.get(), static_cast<std::size_t>(n)),
                                                        std::span<const bool>(lpiv.get(), static_cast<std::size_t>(n)));
    // Largest eligible magnitude, column by column, rows ascending; the
    // first eligible element is the candidate whatever its value.
    int irow = 1, icol = 1;
    bool have = false;
    double big = 0.0;
    for (int c = 1; c <= n; ++c)
      for (int r = 1; r <= n; ++r) {
        if (!eligible(r, c)) continue;
        const double v = std::fabs(a(r, c));
        if (!have || v > big) {
          have = true;
          big = v;
          irow = r;
          icol = c;
        }
      }
    ip(icol) += 1;
    if (ip(icol) > 1) support::nrerror("gaussj: singular matrix (1)");
    if (irow != icol) {
      support::swap(a.row(irow), a.row(icol));
      support::swap(b.row(irow), b.row(icol));
    }
    indxr[static_cast<std::size_t>(i - 1)] = irow;
    indxc[static_cast<std::size_t>(i - 1)] = icol;
    if (a(icol, icol) == 0.0) {
      singular_pivot_message();
      return;
    }
    const double pivinv = 1.0 / a(icol, icol);
    a(icol, icol) = 1.0;
    for (int c = 1; c <= n; ++c) a(icol, c) = a(icol, c) * pivinv;
    for (int c = 1; c <= m; ++c) b(icol, c) = b(icol, c) * pivinv;
    for (int r = 1; r <= n; ++r) dumc[static_cast<std::size_t>(r - 1)] = a(r, icol);
    for (int r = 1; r <= n; ++r) a(r, icol) = 0.0;
    a(icol, icol) = pivinv;
    // Eliminate column icol from the rows above and then below the pivot
    // row, each block by one outer product of its part of dumc with the
    // pivot row (which this step does not change).
    auto eliminate = [&](int r0, int r1) {
      const int nr = r1 - r0 + 1;
      if (nr <= 0) return;
      support::dvec_view d(dumc.data() + (r0 - 1), nr);
      prod_a = support::outerprod(d, a.row(icol));
      for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= nr; ++r) a(r0 + r - 1, c) = a(r0 + r - 1, c) - prod_a(r, c);
      if (m > 0) {
        prod_b = support::outerprod(d, b.row(icol));
        for (int c = 1; c <= m; ++c)
          for (int r = 1; r <= nr; ++r) b(r0 + r - 1, c) = b(r0 + r - 1, c) - prod_b(r, c);
      }
    };
    eliminate(1, icol - 1);
    eliminate(icol + 1, n);
  }
  for (int l = n; l >= 1; --l)
    support::swap(a.col(indxr[static_cast<std::size_t>(l - 1)]), a.col(indxc[static_cast<std::size_t>(l - 1)]));
}

// ---------------------------------------------------------------------------
// Levenberg-Marquardt.

namespace {

// The one open fit of the program.
struct open_fit {
  bool open = false;
  std::vector<double> atry, beta, da;
  double ochisq = 0.0;
  int mfit = 0;
  // Work arrays of the evaluations, kept to avoid reallocating them.
  std::vector<double> ymod, dyda, sig2i, dy, wt;
};
open_fit st;

// The model at p: model values, residuals dy = y - ymod with their weights
// sig2i = 1 / sig^2, and chisq; with `derivatives` also the derivative
// matrix (ndata x ma, point by point: the ma derivatives of a point side by
// side) for the curvature and gradient.
void evaluate(std::span<const double> x, std::span<const double> y, std::span<const double> sig,
              std::span<const double> p, std::span<const bool> maska, bool derivatives, const mrq_model& funcs,
              double& chisq, bool at_last_point = false) {
  const std::size_t ndata = y.size();
  const int ma = static_cast<int>(p.size());
  st.ymod.assign(ndata, 0.0);
  st.sig2i.resize(ndata);
  st.dy.resize(ndata);
  dmat_view dyda{};
  if (derivatives) {
    st.dyda.assign(ndata * static_cast<std::size_t>(ma), 0.0);
    dyda = {st.dyda.data(), static_cast<int>(ndata), ma, ma, 1};
  }
  funcs(x, p, st.ymod, dyda, mrq_request{derivatives, maska, at_last_point});
  for (std::size_t i = 0; i < ndata; ++i) {
    st.sig2i[i] = 1.0 / (sig[i] * sig[i]);
    st.dy[i] = y[i] - st.ymod[i];
  }
  double c = 0.0;
  for (std::size_t i = 0; i < ndata; ++i) c = c + st.dy[i] * st.dy[i] * st.sig2i[i];
  chisq = c;
}

// The sums of the normal equations for every pair of the eight parameters
// side by side: over the data points i in order, from 0,
//   acc(l, m) = acc(l, m) + w(l) x d(i, m) and g(l) = g(l) + dy(i) x w(l),
// with w(l) = d(i, l) x sig2i(i). One vector instruction advances several
// sums, each of which still adds its own terms one by one in order.
MORVELIN_VECTOR_CLONES void sums8(const double* d, const double* dy, const double* sig2i, std::size_t ndata,
                                  double* acc, double* g) {
#if defined(__GNUC__)
  // Row l of the pair sums as one vector of eight.
  typedef double v8 __attribute__((vector_size(64)));
  v8 a[8] = {}, gg = {};
  for (std::size_t i = 0; i < ndata; ++i) {
    v8 row;
    std::memcpy(&row, d + i * 8, sizeof row);
    const v8 w = row * sig2i[i];
    for (int l = 0; l < 8; ++l) a[l] = a[l] + w[l] * row;
    gg = gg + dy[i] * w;
  }
  for (int l = 0; l < 8; ++l) std::memcpy(acc + 8 * l, &a[l], sizeof a[l]);
  std::memcpy(g, &gg, sizeof gg);
#else
  double a[64] = {}, gg[8] = {};
  for (std::size_t i = 0; i < ndata; ++i) {
    const double* row = d + i * 8;
    double w[8];
    for (int l = 0; l < 8; ++l) w[l] = row[l] * sig2i[i];
    for (int l = 0; l < 8; ++l)
      for (int m = 0; m < 8; ++m) a[l * 8 + m] = a[l * 8 + m] + w[l] * row[m];
    for (int l = 0; l < 8; ++l) gg[l] = gg[l] + dy[i] * w[l];
  }
  std::copy(a, a + 64, acc);
  std::copy(gg, gg + 8, g);
#endif
}

// Packed curvature curv and gradient grad of the fitted parameters from the
// derivatives, residuals and weights of the latest evaluation with
// derivatives: curv(j, k) for the j-th and k-th fitted parameters l and
// m <= l is the sum over the points of (d(i, l) x sig2i(i)) x d(i, m);
// grad(j) the sum of dy(i) x (d(i, l) x sig2i(i)).
void normal_equations(std::span<const bool> maska, dmat_view curv, double* grad) {
  const std::size_t ndata = st.dy.size();
  const std::size_t ma = maska.size();
  std::vector<double> acc(ma * ma, 0.0), g(ma, 0.0);
  if (ma == 8) {
    sums8(st.dyda.data(), st.dy.data(), st.sig2i.data(), ndata, acc.data(), g.data());
  } else {
    st.wt.resize(ma);
    for (std::size_t i = 0; i < ndata; ++i) {
      const double* row = &st.dyda[i * ma];
      for (std::size_t l = 0; l < ma; ++l) st.wt[l] = row[l] * st.sig2i[i];
      for (std::size_t l = 0; l < ma; ++l) {
        if (!maska[l]) continue;
        for (std::size_t m = 0; m <= l; ++m)
          if (maska[m]) acc[l * ma + m] = acc[l * ma + m] + st.wt[l] * row[m];
        g[l] = g[l] + st.dy[i] * st.wt[l];
      }
    }
  }
  int j = 0;
  for (std::size_t l = 0; l < ma; ++l) {
    if (!maska[l]) continue;
    ++j;
    int k = 0;
    for (std::size_t m = 0; m <= l; ++m) {
      if (!maska[m]) continue;
      ++k;
      curv(j, k) = acc[l * ma + m];
      curv(k, j) = acc[l * ma + m];
    }
    grad[j - 1] = g[l];
  }
}

}  // namespace

bool mrqmin_fit_open() { return st.open; }

void mrqmin(std::span<const double> x, std::span<const double> y, std::span<const double> sig, std::span<double> a,
            std::span<const bool> maska, dmat_view covar, dmat_view alpha, double& chisq, mrq_model funcs,
            double& alamda) {
  support::assert_eq(static_cast<long>(x.size()), static_cast<long>(y.size()), static_cast<long>(sig.size()),
                     "mrqmin: ndata");
  const int ma = support::assert_eq({static_cast<long>(a.size()), static_cast<long>(maska.size()), covar.nr, covar.nc,
                                     alpha.nr, alpha.nc},
                                    "mrqmin: ma");
  int mfit = 0;
  for (bool f : maska) mfit += f ? 1 : 0;
  st.mfit = mfit;

  if (alamda < 0.0) {
    // Opening a fit; one still open is abandoned.
    st.open = true;
    st.atry.assign(static_cast<std::size_t>(ma), 0.0);
    st.beta.assign(static_cast<std::size_t>(ma), 0.0);
    st.da.assign(static_cast<std::size_t>(ma), 0.0);
    alamda = 0.001;
    evaluate(x, y, sig, a, maska, true, funcs, chisq);
    normal_equations(maska, alpha, st.beta.data());
    st.ochisq = chisq;
    std::copy(a.begin(), a.end(), st.atry.begin());
  } else if (!st.open) {
    support::nrerror("mrqmin: no fit open (open one with alamda below zero)");
  }

  const dmat_view cv = covar.block(mfit, mfit);
  for (int c = 1; c <= mfit; ++c)
    for (int r = 1; r <= mfit; ++r) cv(r, c) = alpha(r, c);
  support::diagmult(cv, 1.0 + alamda);
  for (int k = 0; k < mfit; ++k) st.da[static_cast<std::size_t>(k)] = st.beta[static_cast<std::size_t>(k)];
  const dmat_view dav{st.da.data(), mfit, 1, 1, static_cast<std::ptrdiff_t>(ma)};
  gaussj(cv, dav);

  if (alamda == 0.0) {
    support::covsrt(covar, maska, mfit);
    support::covsrt(alpha, maska, mfit);
    st.atry.clear();
    st.beta.clear();
    st.da.clear();
    st.open = false;
    return;
  }

  int j = 0;
  for (int l = 1; l <= ma; ++l) {
    const std::size_t li = static_cast<std::size_t>(l - 1);
    if (maska[li]) {
      st.atry[li] = a[li] + st.da[static_cast<std::size_t>(j)];
      ++j;
    } else {
      st.atry[li] = a[li] + 0.0;
    }
  }
  // The trial's chi-square; a model that can give its residual alone gives
  // only that here, as the curvature and gradient at the trial are wanted
  // only if the trial becomes the best point.
  const bool staged = funcs.takes_requests();
  evaluate(x, y, sig, st.atry, maska, !staged, funcs, chisq);
  if (chisq < st.ochisq) {
    if (staged) {
      double again = 0.0;
      evaluate(x, y, sig, st.atry, maska, true, funcs, again, true);
    }
    normal_equations(maska, cv, st.da.data());
    alamda = 0.1 * alamda;
    st.ochisq = chisq;
    for (int c = 1; c <= mfit; ++c)
      for (int r = 1; r <= mfit; ++r) alpha(r, c) = cv(r, c);
    for (int k = 0; k < mfit; ++k) st.beta[static_cast<std::size_t>(k)] = st.da[static_cast<std::size_t>(k)];
    std::copy(st.atry.begin(), st.atry.end(), a.begin());
  } else {
    alamda = 10.0 * alamda;
    chisq = st.ochisq;
  }
}

}  // namespace gain_fit
