/*
 * Turns placed base pairs into a two-chain model. strand_kinds settles DNA or RNA for the two
 * strands from the choice and their letters; model_of_placed_pairs then moves the residues out of
 * the pairs, first bases forward into chain A and second bases backward into chain B, naming them
 * by their strand's kind.
 */
#include "model/placed_model.hpp"

#include <optional>
#include <string>

#include "model/components.hpp"

namespace strandor::model {

namespace {

// A strand's kind by its own letters, if they tell it.
std::optional<Kind> kind_by_letters(const std::vector<PlacedPair>& pairs, int strand) {
  // A T decides at once; a U is only remembered, since a T further on outweighs it.
  bool has_u = false;
  for (const PlacedPair& p : pairs) {
    const char letter = (strand == 0 ? p.base1 : p.base2).base;
    if (letter == 'T') return Kind::kDna;
    has_u = has_u || letter == 'U';
  }
  if (has_u) return Kind::kRna;
  return std::nullopt;
}

const char* strand_name(int strand) { return strand == 0 ? "I" : "II"; }

}  // namespace

std::array<Kind, 2> strand_kinds(const std::vector<PlacedPair>& pairs, KindChoice choice) {
  if (choice == KindChoice::kDna) return {Kind::kDna, Kind::kDna};
  if (choice == KindChoice::kRna) {
    for (int strand = 0; strand < 2; ++strand)
      if (kind_by_letters(pairs, strand) == Kind::kDna) {
        std::string what = "strand ";
        what.append(strand_name(strand)).append(" holds a T, which an RNA chain cannot hold: use --kind dna or --kind auto");
        throw ModelRefusal{what};
      }
    return {Kind::kRna, Kind::kRna};
  }
  const std::optional<Kind> first = kind_by_letters(pairs, 0), second = kind_by_letters(pairs, 1);
  // A strand that says nothing takes its partner's kind, and DNA when neither speaks: AAAA against
  // UUUU gives RNA for both.
  const Kind either = first.value_or(second.value_or(Kind::kDna));
  return {first.value_or(either), second.value_or(either)};
}

Model model_of_placed_pairs(std::vector<PlacedPair> pairs, KindChoice choice) {
  // Worked out before the move below: as arguments of one call, the two could be evaluated in
  // either order.
  const std::array<Kind, 2> kinds = strand_kinds(pairs, choice);
  return model_of_placed_pairs(std::move(pairs), kinds);
}

Model model_of_placed_pairs(std::vector<PlacedPair> pairs, std::array<Kind, 2> kinds) {
  Model model;
  model.chains.push_back({std::string(1, 'A'), kinds[0], {}});
  model.chains.push_back({std::string(1, 'B'), kinds[1], {}});
  for (ModelChain& chain : model.chains) chain.residues.reserve(pairs.size());
  auto take = [](ModelResidue& residue, Kind kind) {
    residue.name = residue_name(residue.base, kind).value_or(std::string(1, residue.base));
    for (ModelAtom& atom : residue.atoms)
      if (atom.element.empty()) atom.element = element_of(atom.name);
    order_atoms(residue);
    // residue is a reference, so without the move the return would copy its atoms.
    return std::move(residue);
  };
  for (PlacedPair& p : pairs) model.chains[0].residues.push_back(take(p.base1, kinds[0]));
  for (std::size_t i = pairs.size(); i-- > 0;) model.chains[1].residues.push_back(take(pairs[i].base2, kinds[1]));
  return model;
}

}  // namespace strandor::model
