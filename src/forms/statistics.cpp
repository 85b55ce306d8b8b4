#include "forms/statistics.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace strandor::forms {

namespace {

// An angle in (-180, 180].
double wrapped(double degrees) {
  while (degrees > 180.0) degrees -= 360.0;
  while (degrees <= -180.0) degrees += 360.0;
  return degrees;
}

}  // namespace

double median(std::span<const double> values) {
  if (values.empty()) throw std::invalid_argument("median of no values");
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

double circular_median(std::span<const double> degrees) {
  if (degrees.empty()) throw std::invalid_argument("median of no values");
  std::vector<double> sorted;
  for (double d : degrees) sorted.push_back(wrapped(d));
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  // The widest gap, from sorted[k] to the next angle round the circle.
  std::size_t widest = n - 1;
  double widest_gap = sorted.front() + 360.0 - sorted.back();
  for (std::size_t k = 0; k + 1 < n; ++k)
    if (sorted[k + 1] - sorted[k] > widest_gap) {
      widest_gap = sorted[k + 1] - sorted[k];
      widest = k;
    }
  // The run starts after the gap; angles before it are carried a turn on.
  std::vector<double> run;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = (widest + 1 + k) % n;
    run.push_back(at > widest ? sorted[at] : sorted[at] + 360.0);
  }
  return wrapped(median(run));
}

}  // namespace strandor::forms
