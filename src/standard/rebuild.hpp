// Pair frames and base frames from a parameter file (the inverse of the
// analysis), and the standard bases placed with them.
//
// Chain: from the identity at the origin, row i's step columns give (R_i,
// o_i) by place() (place_helical() for a helical file) and o <- o + R o_i,
// R <- R R_i is pair i's frame (row 1 included: all-zero step columns leave
// pair 1 at the identity). Each pair's bases are place_pair() of its pair
// columns, in its frame.
#pragma once

#include <string_view>
#include <vector>

#include "standard/parameter_file.hpp"

namespace strandor::standard {

// Whether the standard bases are placed for a left-handed Z-form structure
// (every base with x and z negated, as the analysis reads such a structure).
enum class ZFormBases {
  // When the steps' twists (helical twists of a helical file), rows 2 on,
  // sum to less than 0. Row 1's step places pair 1 and is no step of the
  // helix: a pair set down turned any way is not thereby left-handed.
  kByTwist,
  kNever,
  kAlways,
};

struct RebuiltPair {
  Frame frame;         // the pair frame
  Frame base1, base2;  // the frames the standard bases are placed with
};

struct Rebuilt {
  std::vector<RebuiltPair> pairs;
  bool z_form = false;
};

Rebuilt rebuild(const ParameterTable& table, ZFormBases z_form = ZFormBases::kByTwist);

struct PlacedAtom {
  std::string_view name;
  Eigen::Vector3d xyz;
};

// The standard base of `letter` (either case) placed with `frame`: its
// atoms, C1' last. Nothing for a letter without a standard base.
std::vector<PlacedAtom> place_standard_base(char letter, const Frame& frame);

}  // namespace strandor::standard
