// The helical forms a duplex can be built in: b-dna, a-dna and a-rna, each
// a table in the standard reference frame of the Watson-Crick pair with each
// base on strand I and of the sixteen dinucleotide steps, measured on the
// Arnott fibre models (docs/forms.md; the numbers in tables.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "forms/tables.hpp"

namespace strandor::forms {

using standard::Six;

enum class Kind { kDna, kRna };
std::string_view kind_name(Kind kind);  // "DNA", "RNA"

// A letter's place in the tables: A 0, C 1, G 2, T and U 3 (either case);
// -1 for any other character.
int base_index(char letter);

struct Form {
  std::string_view name;   // as --form names it
  Kind kind;               // the kind of strand it is the default for
  std::string_view title;  // "B-DNA (Arnott fibre: twist 36.0, rise 3.375 per pair)"
  const tables::FormNumbers* numbers;

  // The Watson-Crick pair with `strand1` (A C G T U) on strand I: shear,
  // stretch, stagger, buckle, propeller, opening. A U stands where the
  // form's T stands, a T where its U.
  const Six& pair(char strand1) const { return numbers->pairs[base_index(strand1)]; }
  // The step from the pair with `first` on strand I to the pair with
  // `second` on strand I, 5' to 3' along strand I.
  const Six& step(char first, char second) const { return numbers->steps[base_index(first)][base_index(second)]; }
};

std::span<const Form> forms();  // b-dna, a-dna, a-rna
// The form of that name (exactly as listed), or nullptr.
const Form* find_form(std::string_view name);
// The form a duplex takes when none is named: a-rna when a strand is RNA,
// else b-dna.
const Form& default_form(Kind strand1, Kind strand2);
std::string form_names();  // "b-dna, a-dna, a-rna"

}  // namespace strandor::forms
