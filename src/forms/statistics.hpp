// Medians of measured values: the ordinary median of lengths, and the
// circular median of angles, which does not depend on where the circle is
// cut (170 and -170 are 20 degrees apart, and their median is 180).
#pragma once

#include <span>

namespace strandor::forms {

// The middle value of the sorted values, or the mean of the two middle ones
// for an even count. At least one value.
double median(std::span<const double> values);

// The median of angles in degrees: the circle is cut in the middle of the
// widest gap between neighbouring angles, the angles are read as one run of
// values from there, and their median is taken and returned in
// (-180, 180]. At least one value.
double circular_median(std::span<const double> degrees);

}  // namespace strandor::forms
