// The model's own path through the helix: every pair's two bases as the pair
// builder returns them (in the pair frame), and every step's screw motion,
// composed in double precision after the last pair. The legacy atom table
// moves the whole model at every pair in single precision; here each pair is
// placed once, so the cost grows with the length of the helix.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "basepair/base_pair.hpp"
#include "model/model.hpp"

namespace strandor::model {

// The helical values of a step: helical tilt, helical roll and helical
// twist in degrees, displacement, slip and helical rise in angstrom.
struct Screw {
  double tilt = 0, roll = 0, twist = 0, displacement = 0, slip = 0, rise = 0;
};

class HelixModel {
 public:
  // Pair i (in building order): its two bases with their letters, and the
  // screw motion of its step, which moves it and every pair before it.
  void add_pair(char first_letter, const BaseAtoms& first, char second_letter, const BaseAtoms& second,
                const Screw& step);

  // Room for this many pairs of bases of up to `atoms_per_base` atoms.
  void reserve(std::size_t pairs, std::size_t atoms_per_base);
  int pairs() const { return static_cast<int>(steps_.size()); }
  std::size_t atoms() const { return atoms_.size(); }

  // Chain A (strand I, pairs 1 ... N) and chain B (strand II, from pair N to
  // pair 1), each numbered from its 5' end, bases and C1' in the dictionary's
  // atom order. Throws ModelRefusal.
  Model chains(KindChoice kind) const;

 private:
  struct LocalAtom {
    std::array<char, 4> name;  // blank-padded template name
    float x, y, z;
  };
  struct Base {
    char letter;
    std::size_t first_atom, atom_count;
  };
  void add_base(char letter, const BaseAtoms& atoms);

  std::vector<LocalAtom> atoms_;
  std::vector<Base> bases_;  // 2i - 2: first base of pair i, 2i - 1: second
  std::vector<Screw> steps_;
};

}  // namespace strandor::model
