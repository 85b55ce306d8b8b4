// The parameter file as the fit writes it: a pair record's eight label
// columns and its twelve 8-column fields, each with up to four decimals (the
// program's reader takes a written decimal point as it stands), and the
// value that reader takes back from a field.
#pragma once

#include <string>

#include "basepair/base_pair.hpp"
#include "geometry/step_to_helical.hpp"

namespace strandor::fit {

// The eight label columns of a pair record ("A G H ST").
std::string family_label(const PairLetters& letters);

// A value as an 8-column field with up to four decimals, and the value the
// parameter file's reader takes from it. field_text throws InputError for
// a value that is not a number or does not fit.
std::string field_text(double value);
float written_value(double value);

// A direct-mode record: the label, the six step and the six pair
// parameters.
std::string record_text(const PairLetters& l, const StepParameters& s, const PairParameters& p);

}  // namespace strandor::fit
