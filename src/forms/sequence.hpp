// The two strands of a duplex as a user writes them (--sequence, --partner):
// the letters, each strand's kind, and the default partner.
//
// A strand is written 5' to 3', one letter a base: A C G T U in either case.
// Strand II runs the other way, so pair K (1-based along strand I) is strand
// I's letter K and strand II's letter N + 1 - K.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "forms/form.hpp"

namespace strandor::forms {

struct Strand {
  std::string option;   // where it was given: "--sequence"
  std::string letters;  // upper case
  std::size_t first_t = 0, first_u = 0;  // 1-based positions, 0 for none
  // From its letters: T DNA, U RNA; nothing with neither, or with both.
  std::optional<Kind> kind() const;
};

// Reads a strand. Throws InputError (where: `option`, and the position) for
// an empty strand and any other letter (naming it and its 1-based
// position).
Strand read_strand(std::string_view text, std::string_view option);

// The Watson-Crick partner of a letter in a strand of `kind`: A -> T (DNA)
// or U (RNA), T and U -> A, G -> C, C -> G.
char complement(char letter, Kind kind);
// Whether two letters make a Watson-Crick pair (A.T, A.U, G.C, either way).
bool complementary(char base1, char base2);
// Strand II 5' to 3' for strand I, of `kind`: the complements in reverse.
std::string complement_strand(std::string_view strand1, Kind kind);

// The kinds of the two strands:
// - `forced` (--kind) gives both;
// - else each strand's own letters (T DNA, U RNA);
// - a strand with neither takes its partner's kind;
// - and when neither strand has either, the form's: `form` if one is named,
//   else DNA (the default form of DNA, b-dna).
// `partner` is nothing when strand II is to be the default partner, which is
// then of strand I's kind. Throws InputError for a strand with both T and U
// (naming the first of each) unless the kind is forced.
struct Kinds {
  Kind strand1, strand2;
};
Kinds strand_kinds(const Strand& strand1, const std::optional<Strand>& partner, std::optional<Kind> forced,
                   const Form* form);

}  // namespace strandor::forms
