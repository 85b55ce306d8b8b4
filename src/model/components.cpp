#include "model/components.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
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
  for (std::size_t i = 0; i < name.size(); ++i)
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
  return key | static_cast<std::uint64_t>(name.size()) << 56;  // the length tells "A" from "A\0"
}

namespace {

// The same, looked up by the packed name in a table per base (the names
// listed are all shorter than eight bytes): a name's place in its base's
// table comes from its packed bytes times a multiplier chosen, when the
// tables are made, so that no two listed names of a base share a place.
class RankTable {
 public:
  explicit RankTable(char letter) {
    std::vector<std::string_view> names(kBackboneHeavy.begin(), kBackboneHeavy.end());
    for (const BaseAtomsOf& atoms : base_atoms())
      if (atoms.base == letter) names.insert(names.end(), atoms.heavy.begin(), atoms.heavy.end());
    names.insert(names.end(), kBackboneHydrogens.begin(), kBackboneHydrogens.end());
    for (const BaseAtomsOf& atoms : base_atoms())
      if (atoms.base == letter) names.insert(names.end(), atoms.hydrogens.begin(), atoms.hydrogens.end());
    // Odd multipliers from a fixed sequence, the first that places every
    // name apart (a few dozen names in 256 places: a few tries).
    for (std::uint64_t state = 0x9E3779B97F4A7C15ull;; state = state * 6364136223846793005ull + 1442695040888963407ull) {
      multiplier_ = state | 1;
      places_.fill({0, kUnlisted});
      bool apart = true;
      for (std::string_view n : names) {
        const std::uint64_t key = *packed_name(n);
        Place& p = places_[place_of(key)];
        if (p.key == key) continue;  // listed twice: the first rank holds
        if (p.key != 0) {
          apart = false;
          break;
        }
        p = {key, listed_rank_of(n, letter)};
      }
      if (apart) return;
    }
  }
  int rank(std::uint64_t key) const {
    const Place& p = places_[place_of(key)];
    return p.key == key ? p.rank : kUnlisted;
  }

 private:
  static constexpr int kUnlisted = 1000;
  struct Place { std::uint64_t key; int rank; };
  std::size_t place_of(std::uint64_t key) const { return static_cast<std::size_t>(key * multiplier_ >> 56); }
  std::uint64_t multiplier_ = 1;
  std::array<Place, 256> places_{};
};

int rank_of(std::string_view name, char base) {
  constexpr std::string_view kBases = "AGCTU";
  static const std::array<RankTable, kBases.size() + 1> tables = {
      RankTable('A'), RankTable('G'), RankTable('C'), RankTable('T'), RankTable('U'), RankTable('\0')};
  const std::optional<std::uint64_t> key = packed_name(name);
  if (!key) return listed_rank_of(name, base);
  return tables[std::min(kBases.find(base), kBases.size())].rank(*key);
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
