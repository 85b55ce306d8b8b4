// Step parameters (tilt, roll, twist, shift, slide, rise) into helical values
// (helical tilt, helical roll, helical twist, displacement, slip, helical
// rise), the console line of a step, and the steps that have no helical
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/parameter_file.hpp"
#include "driver/step_line.hpp"
#include "geometry/step_to_helical.hpp"
#include "textio/fixed_column.hpp"

using namespace strandor;

namespace {

std::string f82(double v) { return fixed::format_real(v, 8, 2); }
std::string right8(const std::string& s) { return std::string(8 - s.size(), ' ') + s; }

const char* precision_name(StepPrecision p) { return p == StepPrecision::kSequence ? "sequence" : "direct"; }

struct Row {
  StepParameters in;  // as read, before the defaults
  const char* out[6];
};

// Known conversions at two decimals; the second row is all zeros, which the
// defaults turn into twist 36 and rise 3.4.
const Row kRows[] = {
    {{0, 0, 36, 0, 0, 3.4f}, {"0.00", "0.00", "36.00", "0.00", "0.00", "3.40"}},
    {{0, 0, 0, 0, 0, 0}, {"0.00", "0.00", "36.00", "0.00", "0.00", "3.40"}},
    {{0, 10, 36, 0, 0, 3.4f}, {"15.01", "0.00", "37.32", "-1.45", "0.00", "3.27"}},
    {{10, 0, 36, 0, 0, 3.4f}, {"0.00", "-15.01", "37.32", "0.00", "1.45", "3.27"}},
    {{2, 8, 32, 0.5f, -1.5f, 3.3f}, {"13.65", "-3.38", "33.02", "-3.99", "-0.57", "2.86"}},
    {{-3, 5, 33, 0, 0.4f, 3.1f}, {"8.34", "5.00", "33.50", "-0.13", "-0.49", "3.11"}},
};

TEST(StepToHelical, KnownStepsAtTwoDecimalsInBothPrecisions) {
  for (StepPrecision precision : {StepPrecision::kSequence, StepPrecision::kDirect}) {
    for (const Row& row : kRows) {
      const StepParameters& p = row.in;
      SCOPED_TRACE(std::string(precision_name(precision)) + ": " + std::to_string(p.tilt) + " " +
                   std::to_string(p.roll) + " " + std::to_string(p.twist) + " " + std::to_string(p.shift) + " " +
                   std::to_string(p.slide) + " " + std::to_string(p.rise));
      StepParameters step = p;
      apply_step_defaults(step);
      const StepConversion c = step_to_helical(step, precision);
      ASSERT_EQ(c.fault, StepFault::kNone);
      const HelicalValues& h = c.values;
      EXPECT_EQ(f82(h.tilt), right8(row.out[0])) << "helical tilt";
      EXPECT_EQ(f82(h.roll), right8(row.out[1])) << "helical roll";
      EXPECT_EQ(f82(h.twist), right8(row.out[2])) << "helical twist";
      EXPECT_EQ(f82(h.displacement), right8(row.out[3])) << "displacement";
      EXPECT_EQ(f82(h.slip), right8(row.out[4])) << "slip";
      EXPECT_EQ(f82(h.rise), right8(row.out[5])) << "helical rise";
    }
  }
}

TEST(StepToHelical, FlatStepsKeepTheirTwistAndRise) {
  // With tilt, roll, shift and slide all 0 the helix is the step itself.
  const float twists[] = {0.36f, 10, 20, 28.5f, 36, 45, 90, 120};
  const float rises[] = {2.5f, 3.38f, 4};
  for (StepPrecision precision : {StepPrecision::kSequence, StepPrecision::kDirect})
    for (float twist : twists)
      for (float rise : rises) {
        SCOPED_TRACE(std::string(precision_name(precision)) + " twist " + std::to_string(twist) + " rise " +
                     std::to_string(rise));
        StepParameters step{0, 0, twist, 0, 0, rise};
        apply_step_defaults(step);
        const StepConversion c = step_to_helical(step, precision);
        ASSERT_EQ(c.fault, StepFault::kNone);
        EXPECT_EQ(f82(c.values.twist), f82(twist));
        EXPECT_EQ(f82(c.values.rise), f82(rise));
        EXPECT_EQ(f82(c.values.displacement), "    0.00");
        EXPECT_EQ(f82(c.values.slip), "    0.00");
      }
}

TEST(StepLine, TwoLettersThenSixFieldsOfEightColumns) {
  struct Case {
    const char* name;
    char first, second;
    HelicalValues h;
    const char* expected;
  };
  const Case cases[] = {
      {"a table row", 'A', 'G', {15.0123, -0.0012, 37.32f, -1.45f, 0.001f, 3.27f},
       "A G     15.01    0.00   37.32   -1.45    0.00    3.27\n"},
      // Fields follow each other without separators; a value that rounds to
      // zero has no sign; a value too wide for the field is asterisks.
      {"wide values", 't', 'a', {-0.004, -1234.567, 36, 100000, -0.5f, 3.4f},
       "t a      0.00-1234.57   36.00********   -0.50    3.40\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = step_line(c.first, c.second, c.h);
    EXPECT_EQ(line, c.expected);
    EXPECT_EQ(line.size(), 54u);  // 53 columns and the line feed
  }
}

// Steps for which the conversion is undefined are refused with the reason;
// tilt and roll up to 60 degrees each always convert.
TEST(StepToHelical, RefusesExactlyTheStepsWithoutHelicalValues) {
  struct Case {
    const char* name;
    StepParameters in;
    StepFault fault;
  };
  const Case cases[] = {
      {"tilt and roll 100", {100, 100, 36, 0, 0, 3.4f}, StepFault::kTiltRollTooLarge},
      {"tilt 90 roll -91", {90, -91, 36, 0, 0, 3.4f}, StepFault::kTiltRollTooLarge},
      // sin^2 sum below 1 but |sin| sum above 1: a negative radicand.
      {"tilt 90 roll 89", {90, 89, 36, 0, 0, 3.4f}, StepFault::kAxisAnglesUndefined},
      {"tilt and roll 70", {70, 70, 36, 0.5f, 0, 3.4f}, StepFault::kAxisAnglesUndefined},
      {"tilt -70 roll 70", {-70, 70, 36, 0, 0, 3.4f}, StepFault::kAxisAnglesUndefined},
      {"half turn", {0, 0, 180, 0, 0, 3.4f}, StepFault::kHalfTurn},
      {"three half turns", {0, 0, 540, 0, 0, 3.4f}, StepFault::kHalfTurn},
      {"tilt and roll 60", {60, 60, 36, 0, 0, 3.4f}, StepFault::kNone},
      {"tilt 60 roll -60", {60, -60, 36, 0, 0, 3.4f}, StepFault::kNone},
      {"tilt -60 roll -60", {-60, -60, 36, 0, 0, 3.4f}, StepFault::kNone},
      {"tilt 90 alone", {90, 0, 36, 0, 0, 3.4f}, StepFault::kNone},
      {"twist 179", {0, 0, 179, 0, 0, 3.4f}, StepFault::kNone},
      {"twist 181", {0, 0, 181, 0, 0, 3.4f}, StepFault::kNone},
      // Lengths whose products leave the single-precision range.
      {"rise 3.0E38", {0, 0, 36, 0, 0, 3.0e38f}, StepFault::kNotFinite},
      {"slide -3.0E38", {0, 5, 36, 0, -3.0e38f, 3.4f}, StepFault::kNotFinite},
  };
  for (StepPrecision precision : {StepPrecision::kSequence, StepPrecision::kDirect})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(precision_name(precision)) + ": " + c.name);
      StepParameters step = c.in;
      apply_step_defaults(step);
      EXPECT_EQ(step_to_helical(step, precision).fault, c.fault);
      if (c.fault != StepFault::kNone) {
        EXPECT_NE(describe(c.fault), "");
      }
    }
}

// Either a step is refused or all six of its values are finite numbers.
TEST(StepToHelical, NeverGivesANonFiniteValue) {
  const float twists[] = {0.01f, 1, 36, 90, 150, 179, 179.99f, 180, 180.01f, 181, 270, 359.9f, 360, 400};
  int converted = 0;
  for (StepPrecision precision : {StepPrecision::kSequence, StepPrecision::kDirect})
    for (int tilt = -180; tilt <= 180; tilt += 15)
      for (int roll = -180; roll <= 180; roll += 15)
        for (float twist : twists) {
          StepParameters step{static_cast<float>(tilt), static_cast<float>(roll), twist, 1.5f, -2, 3.4f};
          apply_step_defaults(step);
          const StepConversion c = step_to_helical(step, precision);
          if (c.fault != StepFault::kNone) continue;
          ++converted;
          const HelicalValues& h = c.values;
          const bool all_finite = std::isfinite(h.tilt) && std::isfinite(h.roll) && std::isfinite(h.twist) &&
                                  std::isfinite(h.displacement) && std::isfinite(h.slip) &&
                                  std::isfinite(h.rise);
          EXPECT_TRUE(all_finite) << precision_name(precision) << " " << tilt << " " << roll << " " << twist << ": "
                                  << step_line('X', 'Y', h);
        }
  EXPECT_GT(converted, 1000);  // the sweep is not all refusals
}

}  // namespace
