/*
 * Collects base pairs in building order, each with the screw motion of its step, and places them
 * all at once as a two-chain model. add_pair only stores; chains() walks the steps from last to
 * first to get one rigid motion per pair, settles each strand's kind, then moves, names and orders
 * the atoms residue by residue. Bases lie in one flat list, two to a pair, and their atoms in
 * another, so the indexing in chains() relies on the order in which add_pair stores them.
 */
#include "model/helix_model.hpp"

#include <cmath>

#include <Eigen/Geometry>

#include "geometry/constants.hpp"
#include "model/components.hpp"

namespace strandor::model {

namespace {

// A rigid motion x -> r x + t.
struct Motion {
  Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
  Eigen::Vector3d t = Eigen::Vector3d::Zero();
  // This is r * (inner.r * x + inner.t) + t, multiplied out.
  Motion then(const Motion& inner) const { return {r * inner.r, r * inner.t + t}; }  // this after inner
};

// The step's screw motion as the legacy assembly applies it to every atom:
// R_y(roll), R_x(tilt), shift by (D, S), R_z(-twist), shift by (-D, -S,
// -rise), R_x(-tilt), R_y(-roll).
Motion step_motion(const Screw& s) {
  const Eigen::Matrix3d ry = Eigen::AngleAxisd(s.roll * kRadPerDegD, Eigen::Vector3d::UnitY()).toRotationMatrix();
  const Eigen::Matrix3d rx = Eigen::AngleAxisd(s.tilt * kRadPerDegD, Eigen::Vector3d::UnitX()).toRotationMatrix();
  const Eigen::Matrix3d rz = Eigen::AngleAxisd(-s.twist * kRadPerDegD, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::Vector3d d(s.displacement, s.slip, 0.0);
  const Eigen::Matrix3d back = ry.transpose() * rx.transpose();
  // For a point x the sequence reads back * (rz * (rx * ry * x + d) - d - (0, 0, rise)); m.r
  // gathers the factors of x and m.t the rest. With only a twist of 36 and a rise of 3.4, it turns
  // by -36 degrees about z and shifts by -3.4 along it.
  Motion m;
  m.r = back * rz * rx * ry;
  m.t = back * (rz * d - d - Eigen::Vector3d(0.0, 0.0, s.rise));
  return m;
}

// " P  " gives "P"; a name of blanks alone gives an empty string.
std::string trimmed(const std::array<char, 4>& name) {
  std::size_t n = name.size();
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
  std::size_t b = 0;
  while (b < n && name[b] == ' ') ++b;
  return std::string(name.data() + b, n - b);
}

Kind kind_of_strand(const std::string& letters, KindChoice choice, const char* strand) {
  const bool has_t = letters.find('T') != std::string::npos;
  const bool has_u = letters.find('U') != std::string::npos;
  switch (choice) {
    case KindChoice::kDna:
      return Kind::kDna;
    case KindChoice::kRna:
      if (has_t)
        throw ModelRefusal{std::string("strand ") + strand +
                           " holds a T, which an RNA chain cannot hold: use --kind dna or --kind auto"};
      return Kind::kRna;
    case KindChoice::kAuto:
      break;
  }
  // A strand with both T and U counts as DNA, and so does one with neither, until chains() looks
  // at its partner.
  return has_u && !has_t ? Kind::kRna : Kind::kDna;
}

}  // namespace

void HelixModel::add_base(char letter, const BaseAtoms& atoms) {
  const std::size_t count = atoms.count > 0 ? static_cast<std::size_t>(atoms.count) : 0;
  // The size is read before the atoms go in, so it is the index of this base's first atom.
  bases_.push_back({letter, atoms_.size(), count});
  for (std::size_t j = 0; j < count; ++j) {
    LocalAtom a;
    const std::string_view n = atoms.names[j].view();
    a.name = {' ', ' ', ' ', ' '};
    for (std::size_t k = 0; k < n.size() && k < a.name.size(); ++k) a.name[k] = n[k];
    a.x = atoms.x[j];
    a.y = atoms.y[j];
    a.z = atoms.z[j];
    atoms_.push_back(a);
  }
}

void HelixModel::reserve(std::size_t pairs, std::size_t atoms_per_base) {
  atoms_.reserve(2 * pairs * atoms_per_base);
  bases_.reserve(2 * pairs);
  steps_.reserve(pairs);
}

void HelixModel::add_pair(char first_letter, const BaseAtoms& first, char second_letter, const BaseAtoms& second,
                          const Screw& step) {
  add_base(first_letter, first);
  add_base(second_letter, second);
  steps_.push_back(step);
}

Model HelixModel::chains(KindChoice choice) const {
  const std::size_t n = steps_.size();
  // Pair i ends where the steps i, i + 1, ..., N take it.
  std::vector<Motion> placed(n);
  Motion after;
  // From the last pair back, each motion extends the one after it: for steps S0, S1, S2, pair 2
  // gets S2, pair 1 gets S1 followed by S2, and pair 0 gets S0, S1 and S2 in turn. One composition
  // a pair is enough.
  for (std::size_t i = n; i-- > 0;) {
    after = after.then(step_motion(steps_[i]));
    placed[i] = after;
  }
  std::string letters_a, letters_b;
  for (std::size_t i = 0; i < n; ++i) letters_a += bases_[2 * i].letter;
  for (std::size_t i = n; i-- > 0;) letters_b += bases_[2 * i + 1].letter;

  Model model;
  model.chains.resize(2);
  model.chains[0].id = "A";
  model.chains[1].id = "B";
  model.chains[0].kind = kind_of_strand(letters_a, choice, "I");
  model.chains[1].kind = kind_of_strand(letters_b, choice, "II");
  // auto: a strand with neither T nor U says nothing of its kind and takes
  // its partner's, where the partner's letters say.
  auto says = [](const std::string& l) { return l.find_first_of("TU") != std::string::npos; };
  if (choice == KindChoice::kAuto && !says(letters_a) && says(letters_b)) model.chains[0].kind = model.chains[1].kind;
  if (choice == KindChoice::kAuto && !says(letters_b) && says(letters_a)) model.chains[1].kind = model.chains[0].kind;
  for (ModelChain& chain : model.chains) chain.residues.reserve(n);
  auto residue_of = [&](std::size_t pair, std::size_t side, Kind kind) {
    const Base& base = bases_[2 * pair + side];
    ModelResidue r;
    r.base = base.letter;
    r.name = residue_name(base.letter, kind).value_or(std::string(1, base.letter));
    r.atoms.reserve(base.atom_count);
    const Motion& m = placed[pair];
    for (std::size_t j = 0; j < base.atom_count; ++j) {
      const LocalAtom& a = atoms_[base.first_atom + j];
      ModelAtom atom;
      atom.name = trimmed(a.name);
      atom.element = element_of(atom.name);
      atom.xyz = m.r * Eigen::Vector3d(a.x, a.y, a.z) + m.t;
      r.atoms.push_back(std::move(atom));
    }
    order_atoms(r);
    return r;
  };
  for (std::size_t i = 0; i < n; ++i) model.chains[0].residues.push_back(residue_of(i, 0, model.chains[0].kind));
  // Backwards, as strand II runs against strand I: with 12 pairs, residue 1 of chain B is the
  // partner of residue 12 of chain A.
  for (std::size_t i = n; i-- > 0;) model.chains[1].residues.push_back(residue_of(i, 1, model.chains[1].kind));
  return model;
}

}  // namespace strandor::model
