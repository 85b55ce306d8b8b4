// The program's numeric constants, written exactly as the program uses them.
#pragma once

#include <numbers>

namespace strandor {

// Radians per degree, single precision (pi/180).
inline constexpr float kRadPerDeg = 0.017453292f;
// Degrees per radian used by the pair builder's angle solver (single, and
// widened for radians to degrees).
inline constexpr float kDegPerRad = 57.29578f;
// Degrees per radian used by the step-to-helical conversion, single, and the
// same number held in double precision (its widened value).
inline constexpr float kDegPerRadStep = 57.295784f;
inline constexpr double kDegPerRadStepD = 57.29578399658203;
// 360/pi: an angle in degrees divided by it is its half in radians.
inline constexpr float kDegPerRadHalf = 114.59156f;
// The single-precision value nearest to 1.0e-6, below which a vector length
// counts as zero.
inline constexpr double kTinyLength = static_cast<double>(1.0e-6f);

// pi and radians per degree in double precision, for the model path and the
// fit (the nearest double to pi, and that value divided by 180).
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kRadPerDegD = kPi / 180.0;

}  // namespace strandor
