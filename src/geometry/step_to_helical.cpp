/*
 * Turns one step's local parameters into helical values in a fixed order: the total rotation
 * first, then the axis angles that need it, then the displacements that need both. Each stage can
 * end the conversion with a fault, leaving later values at zero and earlier ones filled in, so the
 * fault has to be read before the values.
 */
#include "geometry/step_to_helical.hpp"

#include <cmath>

#include "geometry/constants.hpp"
#include "geometry/solvers.hpp"

namespace strandor {

namespace {

constexpr FunctPrecision kSequenceFunct{kDegPerRadStep, false};
constexpr FunctPrecision kDirectFunct{kDegPerRadStep, true};
// Both slidca settings apply the factor 0.5 first; they differ only in the precision of the turn's
// sine and cosine.
constexpr SlidcaPrecision kSequenceSlidca{false, true};
constexpr SlidcaPrecision kDirectSlidca{true, true};

bool finite(const HelicalValues& h) {
  return std::isfinite(h.tilt) && std::isfinite(h.roll) && std::isfinite(h.twist) &&
         std::isfinite(h.displacement) && std::isfinite(h.slip) && std::isfinite(h.rise);
}

}  // namespace

StepConversion step_to_helical(const StepParameters& step, StepPrecision precision) {
  const bool direct = precision == StepPrecision::kDirect;
  const float k2 = kDegPerRadHalf;
  auto half_sine = [&](float angle) -> float {
    if (direct) return static_cast<float>(std::sin(static_cast<double>(angle) / static_cast<double>(k2)));
    return ::sinf(angle / k2);
  };
  StepConversion out;

  // Helical twist: the total rotation of the step.
  const float a = half_sine(step.tilt);
  const float b = half_sine(step.roll);
  const float x = ::sqrtf(a * a + b * b);
  // Beyond 1 the arcsine below would be NaN.
  if (x > 1.0f) {
    out.fault = StepFault::kTiltRollTooLarge;
    return out;
  }
  const float c = ::cosf(::asinf(x));
  const float y = half_sine(step.twist);
  // For tilt near 0, roll 60 and twist 90: x = 0.5, y * y * c * c = 0.375, the root is 0.79 and
  // omega about 104.5 degrees. Squaring y drops the sign of twist.
  const float arc = ::asinf(::sqrtf(y * y * c * c + x * x));
  const float omega =
      direct ? static_cast<float>(static_cast<double>(k2) * static_cast<double>(arc)) : k2 * arc;

  // Helical tilt and roll.
  float tilt = step.tilt;
  float roll = step.roll;
  // funct may overwrite a zero argument, so it gets local copies and step stays unchanged.
  const AxisAngles angles = funct(tilt, roll, omega, direct ? kDirectFunct : kSequenceFunct);
  if (!angles.defined) {
    out.fault = StepFault::kAxisAnglesUndefined;
    return out;
  }
  out.values.tilt = angles.first;
  out.values.roll = angles.second;
  out.values.twist = omega;

  // Displacement, slip and helical rise.
  if (!(omega < 180.0f)) {
    // The negated comparison also brings a NaN omega here, as when rounding lifts the arcsine's
    // argument above 1.
    out.fault = StepFault::kHalfTurn;
    return out;
  }
  const Displacement d = slidca(angles.first, angles.second, omega, step.shift, step.slide, step.rise,
                                direct ? kDirectSlidca : kSequenceSlidca);
  if (d.determinant == 0.0f) {
    out.fault = StepFault::kHalfTurn;
    return out;
  }
  out.values.displacement = d.d1;
  out.values.slip = d.d2;
  out.values.rise = d.d3;
  if (!finite(out.values)) out.fault = StepFault::kNotFinite;
  return out;
}

std::string describe(StepFault fault) {
  switch (fault) {
    case StepFault::kNone:
      return "";
    case StepFault::kTiltRollTooLarge:
      return "tilt and roll are too large together";
    case StepFault::kAxisAnglesUndefined:
      return "tilt and roll are too large for a helical tilt and roll";
    case StepFault::kHalfTurn:
      return "a helical twist of 180 degrees has no helical rise";
    case StepFault::kNotFinite:
      return "the step parameters are too large for the arithmetic";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace strandor
