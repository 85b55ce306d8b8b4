// Nonlinear least squares for the fit: Levenberg-Marquardt (Moré, "The
// Levenberg-Marquardt algorithm: implementation and theory", 1978, as
// Eigen's unsupported LevenbergMarquardt has it) with a forward-difference
// Jacobian. A residual is a callable f(x, r) that fills r; a trial the
// program refuses fills it with kRefused.
#pragma once

#include <Eigen/Core>
#include <unsupported/Eigen/NonLinearOptimization>

namespace strandor::fit {

// Residual of a trial the program refuses (per coordinate, angstrom).
inline constexpr double kRefused = 30.0;
// Difference step for the Jacobian: the builder computes in single
// precision, so a step far above its rounding.
inline constexpr double kDiffStep = 1e-3;

template <class Residual>
struct LmFunctor {
  using Scalar = double;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  Residual& f;
  int m;
  int n = 6;
  int inputs() const { return n; }
  int values() const { return m; }
  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& fvec) const {
    f(x, fvec);
    return 0;
  }
  int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jac) const {
    Eigen::VectorXd at(m), up(m);
    f(x, at);
    for (int j = 0; j < n; ++j) {
      Eigen::VectorXd a = x;
      a[j] += kDiffStep;
      f(a, up);
      jac.col(j) = (up - at) / kDiffStep;
    }
    return 0;
  }
};

// The minimum of |f(x)|^2 over x from x, with m residuals and at most
// max_evaluations of f.
template <class Residual>
Eigen::VectorXd least_squares(Residual& f, int m, Eigen::VectorXd x, int max_evaluations) {
  LmFunctor<Residual> functor{f, m, static_cast<int>(x.size())};
  Eigen::LevenbergMarquardt<LmFunctor<Residual>> lm(functor);
  lm.parameters.maxfev = max_evaluations;
  lm.parameters.xtol = 1e-10;
  lm.parameters.ftol = 1e-12;
  lm.minimize(x);
  return x;
}

}  // namespace strandor::fit
