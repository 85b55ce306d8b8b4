// A table of dinucleotide steps in the standard reference frame: a form's,
// or one the user writes (--step-table FILE).
//
// The file, one step a line:
//
//   # B-DNA steps, standard frame          a comment: '#' to the end of the line
//   AA  -0.03  -0.08  3.27  -1.4  0.7  35.1
//   ac   0.09  -0.06  3.36  -0.1  0.7  31.5   # a comment after a row
//
// A row is the step (two letters of A C G T U, either case; U reads as T),
// then six numbers: shift, slide, rise (angstrom), tilt, roll, twist
// (degrees). Fields are separated by blanks, tabs or commas; blank lines
// and comments are skipped. A number is a decimal number as written (36 is
// 36.0; 1e1 is 10), finite, nothing else in its field.
//
// Ten steps are enough: a step XY read from strand II is its complement
// step, the partners' letters in the other order (AC is GT, AG is CT), with
// the same slide, rise, roll and twist and shift and tilt of the other sign.
// So the table gives each step itself or as its complement. Refused, with the file,
// line and field: a row of other than seven fields, a step that is not two
// bases, a field that is not a number, a step whose tilt and roll bend it by
// 180 degrees or more, and a step given twice (itself or as its complement)
// with values that do not say the same step. A self-complementary step (AT,
// CG, GC, TA) is its own complement: read from strand II its shift and tilt
// would change sign, so a non-zero shift or tilt cannot hold both ways; it
// is taken as given, read along strand I, wherever the step stands.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "forms/form.hpp"

namespace strandor::forms {

// The step read from the other strand: shift and tilt change sign.
Six from_other_strand(const Six& step);
// The letters of the same step read from strand II, 5' to 3': "AC" -> "GT".
// A U reads as T.
std::string complement_step(char first, char second);

class StepTable {
 public:
  // The form's sixteen steps.
  static StepTable of(const Form& form);

  // The step XY along strand I (A C G T U, either case): the row given for
  // it, or its complement's read from the other strand; nothing when the
  // table has neither.
  std::optional<Six> step(char first, char second) const;
  // Where the step or its complement was given ("the form b-dna", "FILE,
  // line N").
  std::string source(char first, char second) const;
  // The file the table was read from (empty for a form's).
  const std::string& file() const { return file_; }

 private:
  friend StepTable read_step_table(std::string_view text, const std::string& file);
  std::array<std::optional<Six>, 16> given_{};
  std::array<int, 16> line_{};
  std::string file_, form_;
};

// Reads a step table. Throws StepTableError (file, line, field).
StepTable read_step_table(std::string_view text, const std::string& file);

}  // namespace strandor::forms
