// An angle brought into [-pi, pi] must be the library's remainder bit for
// bit, whether or not it takes the short way for angles already there: the
// solver's priors and the model depend on every bit of it.
#include "model/backbone/placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace strandor::model::backbone {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(BackboneWrap, EveryAngleIsTheLibrarysRemainder) {
  const double pi = kPi;
  const std::vector<double> angles{0.0,
                                   -0.0,
                                   1e-300,
                                   0.5,
                                   -2.9,
                                   pi,
                                   -pi,
                                   std::nextafter(pi, 4.0),
                                   std::nextafter(-pi, -4.0),
                                   std::nextafter(pi, 0.0),
                                   3.5,
                                   -3.5,
                                   2 * pi,
                                   3 * pi,
                                   -3 * pi,
                                   7.0,
                                   -100.25,
                                   1e6,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
  for (double a : angles) {
    const double expected = std::remainder(a, 2 * pi), got = wrap(a);
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(got)) << a;
    else
      EXPECT_TRUE(same_bits(got, expected)) << "wrap(" << a << ") = " << got << ", remainder " << expected;
  }
}

}  // namespace
}  // namespace strandor::model::backbone
