#include "driver/step_line.hpp"

#include <string_view>

#include "textio/fixed_column.hpp"

namespace strandor {

namespace {

// Console step line: A1, 1X, A1, 2X, 6F8.2
//   1      first letter
//   3      second letter
//   6-53   helical tilt, helical roll, helical twist, displacement, slip,
//          helical rise
constexpr fixed::Layout kStepLine{fixed::Chars{1}, fixed::Skip{1}, fixed::Chars{1}, fixed::Skip{2},
                                  fixed::Real{8, 2}, fixed::Real{8, 2}, fixed::Real{8, 2},
                                  fixed::Real{8, 2}, fixed::Real{8, 2}, fixed::Real{8, 2}};

}  // namespace

std::string step_line(char first, char second, const HelicalValues& h) {
  const char letters[2] = {first, second};
  return fixed::write_record(kStepLine.view(), {std::string_view(&letters[0], 1), std::string_view(&letters[1], 1),
                                                h.tilt, h.roll, h.twist, h.displacement, h.slip, h.rise}) +
         "\n";
}

}  // namespace strandor
