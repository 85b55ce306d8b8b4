// Angle and translation solvers: funct turns two rotation components and a
// total turn into two axis angles; slidca solves the 3x3 system that turns
// three lengths into three displacement components.
#pragma once

namespace strandor {

// How funct forms its quotients. The pair builder and the sequence-mode step
// conversion divide in single precision; the direct-mode step conversion
// divides in double. Radians go to degrees by the same constant widened.
struct FunctPrecision {
  float deg_per_rad;
  bool quotients_in_double;
};

struct AxisAngles {
  double first = 0;
  double second = 0;
  // False when the square root that gives m has a negative radicand (the
  // two components together are too large); the angles are then undefined.
  bool defined = true;
};

// phi1 and phi2 in degrees; an exact zero (either sign) is replaced by
// 1.0e-4 in the caller's variable. theta is the total turn in degrees.
AxisAngles funct(float& phi1, float& phi2, float theta, const FunctPrecision& precision);

// How slidca forms the sine and cosine of its turn angle and the third term
// of its right-hand side.
struct SlidcaPrecision {
  bool turn_trig_in_double;
  // true: 0.5 * t3 * S(a1) * S(a2); false: t3 * S(a2) * S(a1) / 2.
  bool half_first;
};

struct Displacement {
  float d1 = 0, d2 = 0, d3 = 0;
  // The determinant found by the inversion; 0 when it met a zero pivot.
  float determinant = 0;
};

// a1, a2 axis angles and g the turn, in degrees; t1, t2, t3 lengths.
Displacement slidca(double a1, double a2, float g, float t1, float t2, float t3,
                    const SlidcaPrecision& precision);

}  // namespace strandor
