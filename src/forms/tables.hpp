// The measured numbers the forms and the named pairs are made of, as
// make_forms (data/forms/make_forms.cpp) writes them into tables.cpp: the
// pair and step parameters of each fibre form in the standard reference
// frame, and each exemplar pair type's median parameters and hydrogen-bond
// distances. docs/forms.md says how they are measured.
#pragma once

#include <array>
#include <string_view>

#include "standard/parameters.hpp"

namespace strandor::forms::tables {

using standard::Six;

// Letters are indexed A 0, C 1, G 2, T 3 (U reads as T: the pyrimidine of
// an A pair sits where the form's unit puts it, whichever it is).
struct FormNumbers {
  // The Watson-Crick pair with each letter on strand I: shear, stretch,
  // stagger, buckle, propeller, opening.
  std::array<Six, 4> pairs;
  // [first][second]: the step from the pair with `first` on strand I to the
  // pair with `second` on strand I, 5' to 3': shift, slide, rise, tilt,
  // roll, twist.
  std::array<std::array<Six, 4>, 4> steps;
};

extern const FormNumbers kBDna, kADna, kARna;

// A donor-acceptor pair between the two bases and the median of its
// distance over the exemplars.
struct BondNumbers {
  std::string_view atom1, atom2;  // of base I, of base II (exemplar order)
  double median = 0;
};

// One Leontis-Westhof pair type, in its exemplars' base order.
struct PairTypeNumbers {
  std::string_view type;  // "GA_tSH"
  int exemplars = 0;
  bool same_way = false;  // '+': the normals point the same way
  Six median{};           // lengths by median, angles by circular median
  int bonds = 0;
  std::array<BondNumbers, 2> bond{};
};

inline constexpr std::size_t kPairTypeCount = 19;
extern const std::array<PairTypeNumbers, kPairTypeCount> kPairTypes;

}  // namespace strandor::forms::tables
