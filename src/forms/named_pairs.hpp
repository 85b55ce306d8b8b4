// Named non-canonical base pairs: the Leontis-Westhof pair types of the
// exemplar set (tests/standard/pairs, from crystal structures), each with
// its standard-frame pair parameters, the medians over its exemplars
// (measured by make_forms; tables.cpp), and its hydrogen bonds.
//
// A pair is asked for by a name and the two letters, strand I's first. The
// name is the type's own (wobble, sheared, imino, hoogsteen,
// reverse-hoogsteen, reverse-wc) or its Leontis-Westhof family written in
// strand order: c or t, then the edge (W Watson-Crick, H Hoogsteen, S sugar)
// of strand I's base, then strand II's. So the sheared G.A is "sheared" or
// "tSH" with G on strand I, "sheared" or "tHS" with A on strand I. Names are
// read in either case.
//
// Either strand order: a type's parameters are for its exemplars' base
// order; for the other order they are derived, so that the two bases stand
// where they stood (swapped_pair). A type whose two bases are the same
// letter with the same edge (A.A tHH, U.U cWW) has one order, the
// exemplars'.
//
// Thymine: the exemplars are RNA. A T may stand for a U whose pairing edge
// is its Watson-Crick or sugar edge (the pair's parameters are the U
// exemplars'); not where the U pairs with its Hoogsteen edge, which in T
// carries the methyl group.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/tables.hpp"

namespace strandor::forms {

using standard::Six;

struct PairType {
  std::string_view name;         // the type's own name, or empty
  std::string_view description;  // "sheared G.A, trans sugar edge / Hoogsteen"
  bool thymine = false;          // a T may stand for its U
  const tables::PairTypeNumbers* numbers;

  char base1() const;  // the exemplars' base I
  char base2() const;
  // The Leontis-Westhof family in the exemplars' base order ("tSH").
  std::string family() const;
  bool symmetric() const;  // the same letter with the same edge
};

std::span<const PairType> pair_types();

struct HydrogenBond {
  std::string_view atom1, atom2;  // of strand I's base, of strand II's
  double distance;                // the exemplars' median, angstrom
};

// A pair type in one strand order, with its letters.
struct NamedPair {
  const PairType* type = nullptr;
  bool swapped = false;  // strand I holds the exemplars' base II
  char base1 = 'G', base2 = 'U';

  // The type's own name, or else its family in strand order.
  std::string name() const;
  std::string family() const;  // in strand order
  bool same_way() const { return type->numbers->same_way; }
  // Shear, stretch, stagger, buckle, propeller, opening of strand I's base
  // relative to strand II's.
  Six parameters() const;
  std::vector<HydrogenBond> bonds() const;
};

// The parameters of the same pair with the two bases exchanged: base I
// becomes base II and base II base I, each where it stood. For a '-' pair
// shear and buckle change sign; for a '+' pair all six.
Six swapped_pair(const Six& pair, bool same_way);

// The named pair of that name with these letters (A C G T U, upper case),
// or nothing.
std::optional<NamedPair> find_named_pair(std::string_view name, char base1, char base2);
// Every named pair these letters make, in library order.
std::vector<NamedPair> named_pairs(char base1, char base2);
// Every named pair of that name, all letters.
std::vector<NamedPair> named_pairs_called(std::string_view name);
// Every name there is: the types' own names, then the families.
std::vector<std::string> pair_names();

}  // namespace strandor::forms
