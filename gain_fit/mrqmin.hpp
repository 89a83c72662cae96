// Levenberg-Marquardt least squares with a mask of fitted parameters, and the
// Gauss-Jordan solver of its steps.
#pragma once
#include <span>

#include "support/numkit.hpp"

namespace gain_fit {

// What one evaluation asks of a model procedure. derivatives == false: the
// residual alone, yfit; dyda is neither read nor written. derivatives ==
// true: yfit and dyda, of which the minimiser reads only the columns
// flagged in `columns` (one flag per parameter, its mask; empty: every
// column). at_last_point: the parameters and the data are those of the
// model's previous call, which gave the residual alone; the model may take
// again what it computed there.
struct mrq_request {
  bool derivatives = true;
  std::span<const bool> columns{};
  bool at_last_point = false;
};

// Model procedure: from the abscissae x and the parameters a, fills
// yfit(i) (0-based span, data point i+1) and dyda(i, l), the derivative of
// yfit(i) by a(l) (1-based view, ndata x ma). Either plain, filling both at
// every call, or one that takes a request: the minimiser then asks for the
// residual alone at a trial point and for the derivatives only where the
// trial lowers chi-square and becomes the best point. Both give the same
// fit; yfit must not depend on what the request asks.
using mrq_plain_fn = void (*)(std::span<const double> x, std::span<const double> a, std::span<double> yfit,
                              support::dmat_view dyda);
using mrq_request_fn = void (*)(std::span<const double> x, std::span<const double> a, std::span<double> yfit,
                                support::dmat_view dyda, const mrq_request& what);

class mrq_model {
 public:
  mrq_model(mrq_plain_fn f) : plain_(f) {}
  mrq_model(mrq_request_fn f) : request_(f) {}
  // True when the model can give its residual alone.
  bool takes_requests() const { return request_ != nullptr; }
  void operator()(std::span<const double> x, std::span<const double> a, std::span<double> yfit,
                  support::dmat_view dyda, const mrq_request& what) const {
    if (request_)
      request_(x, a, yfit, dyda, what);
    else
      plain_(x, a, yfit, dyda);
  }

 private:
  mrq_plain_fn plain_ = nullptr;
  mrq_request_fn request_ = nullptr;
};

// One call of the minimiser. alamda < 0 opens a fit (and takes a step),
// alamda > 0 takes a step, alamda == 0 closes the fit: covar becomes the
// covariance and alpha the curvature matrix in full parameter order.
// covar and alpha are ma x ma (ma = a.size()); the same alpha must be handed
// in at every call of one fit. Steps or closing with no fit open stop the
// program through nrerror.
void mrqmin(std::span<const double> x, std::span<const double> y, std::span<const double> sig, std::span<double> a,
            std::span<const bool> maska, support::dmat_view covar, support::dmat_view alpha, double& chisq,
            mrq_model funcs, double& alamda);

// True while a fit is open (between the opening and the closing call).
bool mrqmin_fit_open();

// Gauss-Jordan elimination with full pivoting: a (n x n) becomes its inverse
// and b (n x m) the solution of a.X = b. A zero pivot writes
// " gaussj: singular matrix (2)" to standard output and to fort.111 and
// returns at once, leaving a and b partly reduced.
void gaussj(support::dmat_view a, support::dmat_view b);

}  // namespace gain_fit
