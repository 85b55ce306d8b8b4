#include "model/components.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace strandor::model {

namespace {

// Phosphate and sugar heavy atoms, before the base.
constexpr std::array<std::string_view, 12> kBackboneHeavy = {
    "P", "OP1", "OP2", "O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'", "O2'", "C1'"};
// Sugar hydrogens, after the base heavy atoms and before the base hydrogens.
constexpr std::array<std::string_view, 10> kBackboneHydrogens = {
    "HO5'", "H5'", "H5''", "H4'", "H3'", "HO3'", "H2'", "H2''", "HO2'", "H1'"};

struct BaseAtomsOf {
  char base;
  std::vector<std::string_view> heavy, hydrogens;
};

const std::array<BaseAtomsOf, 5>& base_atoms() {
  static const std::array<BaseAtomsOf, 5> table = {{
      {'A', {"N9", "C8", "N7", "C5", "C6", "N6", "N1", "C2", "N3", "C4"}, {"H8", "H61", "H62", "H2"}},
      {'G', {"N9", "C8", "N7", "C5", "C6", "O6", "N1", "C2", "N2", "N3", "C4"}, {"H8", "H1", "H21", "H22"}},
      {'C', {"N1", "C2", "O2", "N3", "C4", "N4", "C5", "C6"}, {"H41", "H42", "H5", "H6"}},
      {'T', {"N1", "C2", "O2", "N3", "C4", "O4", "C5", "C7", "C6"}, {"H3", "H71", "H72", "H73", "H6"}},
      {'U', {"N1", "C2", "O2", "N3", "C4", "O4", "C5", "C6"}, {"H3", "H5", "H6"}},
  }};
  return table;
}

// The rank of an atom name in its residue; names not listed rank last.
int listed_rank_of(std::string_view name, char base) {
  int rank = 0;
  for (std::string_view n : kBackboneHeavy) {
    if (n == name) return rank;
    ++rank;
  }
  const BaseAtomsOf* atoms = nullptr;
  for (const BaseAtomsOf& b : base_atoms())
    if (b.base == base) atoms = &b;
  if (atoms) {
    for (std::string_view n : atoms->heavy) {
      if (n == name) return rank;
      ++rank;
    }
  }
  for (std::string_view n : kBackboneHydrogens) {
    if (n == name) return rank;
    ++rank;
  }
  if (atoms) {
    for (std::string_view n : atoms->hydrogens) {
      if (n == name) return rank;
      ++rank;
    }
  }
  return 1000;
}

}  // namespace

std::optional<std::string> residue_name(char base, Kind kind) {
  switch (base) {
    case 'A':
    case 'C':
    case 'G':
      return kind == Kind::kDna ? std::string("D") + base : std::string(1, base);
    case 'T':
      if (kind == Kind::kDna) return "DT";
      return std::nullopt;
    case 'U':
      return kind == Kind::kDna ? "DU" : "U";
    default:
      return std::nullopt;
  }
}

std::string element_of(std::string_view atom_name) {
  return atom_name.empty() ? std::string() : std::string(1, atom_name.front());
}

std::optional<std::uint64_t> packed_name(std::string_view name) {
  if (name.empty() || name.size() > 7) return std::nullopt;
  std::uint64_t key = 0;
  std::memcpy(&key, name.data(), name.size());
  return key | static_cast<std::uint64_t>(name.size()) << 56;  // the length tells "A" from "A\0"
}

namespace {

// The same, looked up by the packed name in a table per base (the names
// listed are all shorter than eight bytes).
int rank_of(std::string_view name, char base) {
  constexpr std::string_view kBases = "AGCTU";
  static const std::array<std::unordered_map<std::uint64_t, int>, kBases.size() + 1> tables = [&] {
    std::array<std::unordered_map<std::uint64_t, int>, kBases.size() + 1> made;
    for (std::size_t b = 0; b <= kBases.size(); ++b) {
      const char letter = b < kBases.size() ? kBases[b] : '\0';
      std::vector<std::string_view> names(kBackboneHeavy.begin(), kBackboneHeavy.end());
      for (const BaseAtomsOf& atoms : base_atoms())
        if (atoms.base == letter) names.insert(names.end(), atoms.heavy.begin(), atoms.heavy.end());
      names.insert(names.end(), kBackboneHydrogens.begin(), kBackboneHydrogens.end());
      for (const BaseAtomsOf& atoms : base_atoms())
        if (atoms.base == letter) names.insert(names.end(), atoms.hydrogens.begin(), atoms.hydrogens.end());
      for (std::string_view n : names) made[b].emplace(*packed_name(n), listed_rank_of(n, letter));
    }
    return made;
  }();
  const std::optional<std::uint64_t> key = packed_name(name);
  if (!key) return listed_rank_of(name, base);
  const std::size_t b = std::min(kBases.find(base), kBases.size());
  const auto found = tables[b].find(*key);
  return found == tables[b].end() ? 1000 : found->second;
}

}  // namespace

void order_atoms(ModelResidue& residue) {
  std::vector<std::pair<int, std::size_t>> ranks;  // (rank, place), so equal ranks keep their order
  ranks.reserve(residue.atoms.size());
  bool ordered = true;
  for (std::size_t i = 0; i < residue.atoms.size(); ++i) {
    ranks.emplace_back(rank_of(residue.atoms[i].name, residue.base), i);
    ordered = ordered && (i == 0 || ranks[i - 1].first <= ranks[i].first);
  }
  if (ordered) return;
  std::sort(ranks.begin(), ranks.end());
  std::vector<ModelAtom> atoms;
  atoms.reserve(residue.atoms.size());
  for (const auto& [rank, place] : ranks) atoms.push_back(std::move(residue.atoms[place]));
  residue.atoms = std::move(atoms);
}

}  // namespace strandor::model
