// Conversion of a dinucleotide step's six local parameters (tilt, roll,
// twist, shift, slide, rise) into the six helical values that stack the
// pairs: helical tilt, helical roll, helical twist, displacement, slip and
// helical rise. The helix assembly stacks pairs by these values; the driver
// converts the records of the parameter file with it.
#pragma once

#include <string>

namespace strandor {

struct StepParameters {
  float tilt = 0, roll = 0, twist = 0, shift = 0, slide = 0, rise = 0;
};

struct HelicalValues {
  double tilt = 0;  // helical tilt, degrees
  double roll = 0;  // helical roll, degrees
  float twist = 0;  // helical twist, degrees
  float displacement = 0;
  float slip = 0;
  float rise = 0;  // helical rise
};

// Sequence-mode steps compute in single precision; direct-mode pairs form
// the half-angle sines, the quotients of the axis angles and the sine and
// cosine of the turn in double.
enum class StepPrecision { kSequence, kDirect };

// Why a step has no helical values.
enum class StepFault {
  kNone,
  kTiltRollTooLarge,   // sin^2(tilt/2) + sin^2(roll/2) > 1
  kAxisAnglesUndefined,  // negative radicand in the axis angles
  kHalfTurn,           // helical twist of 180: the displacement system is singular
  kNotFinite,          // values beyond the range of the arithmetic
};

struct StepConversion {
  HelicalValues values;
  StepFault fault = StepFault::kNone;
};

// The parameters come with their defaults already applied (tilt and roll not
// 0, twist positive, rise not 0).
StepConversion step_to_helical(const StepParameters& step, StepPrecision precision);

// Words for a fault, for the console line that refuses a record.
std::string describe(StepFault fault);

}  // namespace strandor
