#include "driver/parameter_file.hpp"

#include "textio/free_form.hpp"

namespace strandor {

namespace {

using fixed::Chars;
using fixed::Real;
using fixed::Skip;

// Step record: A8, 2X, 6F8.2
//   1-8    label (column 1 first base, column 3 second base)
//   9-10   not read
//   11-58  tilt, roll, twist, shift, slide, rise
constexpr fixed::Layout kStepRecord{Chars{8}, Skip{2}, Real{8, 2}, Real{8, 2}, Real{8, 2},
                                    Real{8, 2}, Real{8, 2}, Real{8, 2}};

// Pair record: A8, 2X, 12F8.2
//   1 B1, 3 B2, 5 EDGE1, 7 EDGE2, 8 ORIENT
//   11-58   tilt, roll, twist, shift, slide, rise
//   59-106  buckle, opening, propeller, stagger, shear, stretch
constexpr fixed::Layout kPairRecord{Chars{8},    Skip{2},    Real{8, 2}, Real{8, 2}, Real{8, 2},
                                    Real{8, 2},  Real{8, 2}, Real{8, 2}, Real{8, 2}, Real{8, 2},
                                    Real{8, 2},  Real{8, 2}, Real{8, 2}, Real{8, 2}};

}  // namespace

Header read_header(Units& units) {
  int values[3] = {0, 0, 0};
  units.read_integers(kParameterUnit, values);
  return {values[0], values[1], values[2]};
}

StepRecord read_step_record(Units& units) {
  StepRecord r;
  std::string label(8, ' ');
  StepParameters& p = r.step;
  units.read_fixed(kParameterUnit, kStepRecord.view(),
                   {&label, &p.tilt, &p.roll, &p.twist, &p.shift, &p.slide, &p.rise});
  r.label = FixedText<8>::of(label);
  return r;
}

PairRecord read_pair_record(Units& units) {
  PairRecord r;
  std::string label(8, ' ');
  StepParameters& p = r.step;
  PairParameters& q = r.pair;
  units.read_fixed(kParameterUnit, kPairRecord.view(),
                   {&label, &p.tilt, &p.roll, &p.twist, &p.shift, &p.slide, &p.rise, &q.buckle, &q.opening,
                    &q.propeller, &q.stagger, &q.shear, &q.stretch});
  r.label = FixedText<8>::of(label);
  return r;
}

void apply_step_defaults(StepParameters& step) {
  if (step.twist == 0.0f) step.twist = 36.0f;
  if (step.rise == 0.0f) step.rise = 3.4f;
  if (step.tilt == 0.0f) step.tilt = 0.0001f;
  if (step.roll == 0.0f) step.roll = 0.0001f;
}

char edge_symbol(char edge) {
  switch (edge) {
    case 'W':
    case 'w':
      return '|';
    case 'H':
    case 'h':
      return '*';
    case 'S':
    case 's':
      return '-';
    default:
      return '\0';
  }
}

Stop negative_twist_stop() {
  return stop_code_1(free_form::records_of({"This program does not work for negative twist"}));
}

}  // namespace strandor
