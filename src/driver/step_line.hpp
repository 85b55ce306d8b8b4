// The console line of a step: its two letters and its six helical values.
#pragma once

#include <string>

#include "geometry/step_to_helical.hpp"

namespace strandor {

// A1, 1X, A1, 2X, 6F8.2, with its line feed.
std::string step_line(char first, char second, const HelicalValues& h);

}  // namespace strandor
