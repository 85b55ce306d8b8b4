/*
 * Turns a nucleotide's seven variables into atom positions and judges the result. A residue is
 * first read into its fixed base, the sugar and O5', P are then built outward from C1', and a
 * later change of one variable repeats just the part of the build that depends on it. The
 * phosphate oxygens wait on P until the previous O3' is supplied, so they are placed after the
 * build. Links and rings are scored as multiples of their tolerances, and the finished coordinates
 * become a named atom list with hydrogens. Angles are radians throughout, except in the limits and
 * in the link geometry reported for a finished chain, which use degrees.
 */
#include "model/backbone/nucleotide.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "geometry/constants.hpp"
#include "model/backbone/placement.hpp"
#include "model/backbone/standard_geometry.hpp"
#include "model/components.hpp"

namespace strandor::model::backbone {

namespace {

// The law of cosines: the distance between the far ends of two bonds meeting at `angle` (radians).
// Two bonds of 1.5 at 90 degrees give sqrt(4.5), about 2.12.
double across(double first, double second, double angle) {
  return std::sqrt(first * first + second * second - 2 * first * second * std::cos(angle));
}

}  // namespace

// Entries build on earlier ones, so their order matters. The widest C1'-C2'-C3' angle is used
// because the distance across an angle grows with it up to 180 degrees; a smaller one would make
// the bound too short.
const std::array<double, kSlots> kSlotReach = [] {
  std::array<double, kSlots> r{};
  r[kC1] = 0;
  r[kO4] = kC1O4;
  r[kC2] = kC1C2;
  r[kC3] = across(kC1C2, kC2C3, std::max(kC1C2C3.c3endo, kC1C2C3.c2endo) * kRadPerDegD + kRingAngleMax);
  r[kC4] = r[kC3] + kC3C4;
  r[kO3] = r[kC3] + kC3O3;
  r[kC5] = r[kC4] + kC4C5;
  r[kO5] = r[kC4] + across(kC4C5, kC5O5, kC4C5O5);
  // Two paths lead to P, and each gives an upper bound, so the smaller is still a bound.
  r[kP] = std::min(r[kO5] + kO5P, r[kC5] + across(kC5O5, kO5P, kC5O5P));
  r[kOP1] = r[kOP2] = r[kP] + kPOP;
  r[kO2] = r[kC2] + kC2O2;
  return r;
}();
// Must stay below kSlotReach: dynamic initialisation within one file runs in order of definition.
// The last term leaves room for rounding.
const double kReach = *std::max_element(kSlotReach.begin(), kSlotReach.end()) + kClashTarget + 1e-6;

// C1' is not in the list, so read_base has to deal with it before asking here. A name without a
// packed key counts as not backbone.
bool is_backbone_name(const std::string& name) {
  // By their packed bytes (every name listed is shorter than eight bytes).
  static const std::array<std::uint64_t, 23> names = [] {
    constexpr std::array<std::string_view, 23> listed{
        "P", "OP1", "OP2", "OP3", "O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'", "O2'",
        "H5'", "H5''", "H4'", "H3'", "H2'", "H2''", "HO2'", "H1'", "HO5'", "HO3'", "HOP3"};
    std::array<std::uint64_t, 23> keys{};
    for (size_t i = 0; i < listed.size(); ++i) keys[i] = *packed_name(listed[i]);
    // The list is written in chemical order, but the binary search below needs the keys ascending.
    std::sort(keys.begin(), keys.end());
    return keys;
  }();
  const std::optional<std::uint64_t> key = packed_name(name);
  return key && std::binary_search(names.begin(), names.end(), *key);
}

// Whether N9 is present is settled first, since it decides which two atoms define chi: N9 and C4,
// or N1 and C2.
Base read_base(const ModelResidue& residue) {
  Base base;
  bool has_c1 = false, has_n = false, has_cx = false;
  base.purine = std::any_of(residue.atoms.begin(), residue.atoms.end(),
                            [](const ModelAtom& a) { return a.name == "N9"; });
  const std::string n_name = base.purine ? "N9" : "N1", cx_name = base.purine ? "C4" : "C2";
  base.heavy.reserve(residue.atoms.size());
  for (const ModelAtom& atom : residue.atoms) {
    // An atom with a coordinate that is not finite counts as absent, which leaves the base
    // unusable if it was one of the three required.
    if (!atom.xyz.allFinite()) continue;
    if (atom.name == "C1'") {
      base.c1 = atom.xyz;
      has_c1 = true;
      continue;
    }
    if (is_backbone_name(atom.name) || atom.element == "H" || (!atom.name.empty() && atom.name[0] == 'H')) continue;
    if (atom.name == n_name) {
      base.n = atom.xyz;
      has_n = true;
      // Taken before the push_back below, so the current size is the index this atom is about to
      // get.
      base.glycosidic = static_cast<int>(base.heavy.size());
    }
    if (atom.name == cx_name) {
      base.cx = atom.xyz;
      has_cx = true;
    }
    base.heavy.push_back(atom.xyz);
  }
  // The glycosidic bond and the base bond that define chi must be bonds.
  auto bond_like = [](const Vector3d& p, const Vector3d& q) {
    double d = (p - q).norm();
    return d > 1.0 && d < 2.0;
  };
  base.usable = has_c1 && has_n && has_cx && bond_like(base.c1, base.n) && bond_like(base.n, base.cx) &&
                angle_at(base.c1, base.n, base.cx) > 60.0 * kRadPerDegD && angle_at(base.c1, base.n, base.cx) < 170.0 * kRadPerDegD;
  base.bonds.reserve(base.heavy.size() + 2);  // a base of one or two rings has as many bonds as atoms, or one more
  // Bonds are found by distance alone. A ring bond of about 1.4 A passes, while atoms two bonds
  // apart, at about 2.3 A, do not.
  for (int i = 0; i < static_cast<int>(base.heavy.size()); ++i)
    for (int j = i + 1; j < static_cast<int>(base.heavy.size()); ++j)
      if ((base.heavy[i] - base.heavy[j]).norm() < 1.75) base.bonds.emplace_back(i, j);
  return base;
}

// Needs C3', C4' and C5' already in h. P is placed from the O5' set on the line before it, so the
// two cannot be swapped.
void place_o5_p(Heavy& h, double gamma, double beta) {
  h[kO5] = place_torsion(h[kC3], h[kC4], h[kC5], kC5O5, kTurnC4C5O5, gamma);
  h[kP] = place_torsion(h[kC4], h[kC5], h[kO5], kO5P, kTurnC5O5P, beta);
  h[kOP1] = h[kP];
  h[kOP2] = h[kP];
}

namespace {

// Where a build of the nucleotide begins: O4' (everything), C3' or C4'.
enum class From { kO4, kC3, kC4 };

// q holds chi, phase, amplitude, gamma, beta and the departures of the angles at C2' and C3', in
// that order. A start later than O4' reuses the earlier atoms in h, which must come from the same
// q apart from the variable that changed.
void build_from(const Base& base, const double* q, Kind kind, Heavy& h, From from) {
  // The amplitude and the two ring-angle departures stay in the range real
  // sugars show, whatever the solver tries.
  double chi = q[0], phase = q[1], gamma = q[3], beta = q[4];
  double amplitude = std::clamp(q[2], kAmplitudeMin, kAmplitudeMax);
  double bend2 = std::clamp(q[5], -kRingAngleMax, kRingAngleMax), bend3 = std::clamp(q[6], -kRingAngleMax, kRingAngleMax);
  double s = pucker_blend(phase);
  if (from == From::kO4) {
    h[kC1] = base.c1;
    h[kO4] = place_torsion(base.cx, base.n, base.c1, kC1O4, kNC1O4.at(s), chi);
    h[kC2] = place_two_angles(base.c1, base.n, h[kO4], kC1C2, kNC1C2.at(s), kO4C1C2.at(s), +1);
  }
  // The torsions O4'-C1'-C2'-C3' and C1'-C2'-C3'-C4'. With amplitude 40 and phase 18 degrees, nu1
  // is 40 cos(-126), about -23.5, and nu2 is 40 cos 18, about 38.0.
  double nu1 = amplitude * std::cos(phase - 144.0 * kRadPerDegD);
  double nu2 = amplitude * std::cos(phase);
  if (from != From::kC4) h[kC3] = place_torsion(h[kO4], h[kC1], h[kC2], kC2C3, kC1C2C3.at(s) + bend2, nu1);
  Vector3d c4 = place_torsion(h[kC1], h[kC2], h[kC3], kC3C4, kC2C3C4.at(s) + bend3, nu2);
  // Close the ring: C4' on the circle at its bond lengths from C3' and O4',
  // at the point nearest the one the torsions give.
  Vector3d d = h[kO4] - h[kC3];
  double dd = d.norm();
  // The two bond spheres meet in a circle only if C3' and O4' are neither too far apart nor too
  // close; otherwise C4' stays where the torsions put it.
  if (dd > 1e-6 && dd < kC3C4 + kC4O4 && dd > std::abs(kC3C4 - kC4O4)) {
    Vector3d e = d / dd;
    // The distance from C3' along e to the plane of the circle. Were both bonds 1.5 and dd 2.4, t
    // would be 1.2 and the radius sqrt(2.25 - 1.44) = 0.9.
    double t = (dd * dd + kC3C4 * kC3C4 - kC4O4 * kC4O4) / (2 * dd);
    double radius = std::sqrt(std::max(kC3C4 * kC3C4 - t * t, 0.0));
    Vector3d centre = h[kC3] + t * e;
    Vector3d p = c4 - centre;
    // Dropping the part along e leaves the direction within the circle's plane, which leads to the
    // circle's nearest point.
    p -= p.dot(e) * e;
    c4 = centre + radius * unit_or_perpendicular(p, e);
  }
  h[kC4] = c4;
  // O3' and C5' are set after the ring is closed because both take their directions from the final
  // C4'.
  h[kO3] = place_two_angles(h[kC3], h[kC2], h[kC4], kC3O3, kC2C3O3.at(s), kC4C3O3.at(s), -1);
  h[kC5] = place_two_angles(h[kC4], h[kC3], h[kO4], kC4C5, kC3C4C5.at(s), kO4C4C5.at(s), +1);
  // DNA has no O2', so its slot repeats C2' to hold a defined point; full_nucleotide does not
  // write it.
  h[kO2] = kind == Kind::kRna ? place_two_angles(h[kC2], h[kC1], h[kC3], kC2O2, kC1C2O2, kC3C2O2, -1) : h[kC2];
  place_o5_p(h, gamma, beta);
}

}  // namespace

void build_nucleotide(const Base& base, const double* q, Kind kind, Heavy& h) { build_from(base, q, kind, h, From::kO4); }

// Chi and the phase fall to the default: chi turns O4' itself, and the phase changes the pucker
// blend behind the angles at C1'.
void rebuild_nucleotide(const Base& base, const double* q, Kind kind, Heavy& h, int variable) {
  switch (variable) {
    case 2:
    case 5: build_from(base, q, kind, h, From::kC3); break;
    case 6: build_from(base, q, kind, h, From::kC4); break;
    case 3:
    case 4: place_o5_p(h, q[3], q[4]); break;
    default: build_from(base, q, kind, h, From::kO4);
  }
}

// The oxygens differ only in the side of the O3'-P-O5' plane, so swapping the signs would exchange
// their names. A rebuild puts both back on P, after which this must run again.
void place_phosphate_oxygens(Heavy& h, const Vector3d& o3_previous) {
  h[kOP1] = place_pair(h[kP], o3_previous, h[kO5], kPOP, kTurnHalfOPO, +1);
  h[kOP2] = place_pair(h[kP], o3_previous, h[kO5], kPOP, kTurnHalfOPO, -1);
}

Link measure(const Heavy& first, const Heavy& second) {
  return {(first[kO3] - second[kP]).norm(),
          angle_at(first[kC3], first[kO3], second[kP]),
          angle_at(first[kO3], second[kP], second[kO5]),
          dihedral(first[kO3], second[kP], second[kO5], second[kC5]),
          dihedral(first[kC4], first[kC3], first[kO3], second[kP]),
          dihedral(first[kC3], first[kO3], second[kP], second[kO5])};
}

Link measure_closure(const Heavy& first, const Heavy& second) {
  return {(first[kO3] - second[kP]).norm(), angle_at(first[kC3], first[kO3], second[kP]),
          angle_at(first[kO3], second[kP], second[kO5]), 0.0, 0.0, 0.0};
}

// The worst of the three departures counts, not their sum. With tolerances of 0.1 A and 10
// degrees, a length off by 0.05 and an angle off by 12 give max(0.5, 1.2) = 1.2.
double link_violation(const Link& k, const LinkLimits& limits) {
  double v = std::abs(k.length - limits.length) / limits.length_tolerance;
  v = std::max(v, std::abs(k.c3_o3_p / kRadPerDegD - limits.c3_o3_p) / limits.angle_tolerance);
  v = std::max(v, std::abs(k.o3_p_o5 / kRadPerDegD - limits.o3_p_o5) / limits.angle_tolerance);
  // std::max keeps its first argument when the comparison involves a NaN, so a NaN length survives
  // to this point and ranks as the worst possible link.
  return std::isfinite(v) ? v : std::numeric_limits<double>::max();
}

// Closing the ring fixes the bond lengths at C4', so the strain shows up in the angles at C4' and
// O4', which are compared with standard here.
double ring_violation(const Heavy& h, const double* q, const LinkLimits& limits) {
  double s = pucker_blend(q[1]);
  double v = std::max(std::abs(angle_at(h[kC3], h[kC4], h[kO4]) - kC3C4O4.at(s)),
                      std::abs(angle_at(h[kC4], h[kO4], h[kC1]) - kC4O4C1.at(s)));
  // These are the raw variables, not the clamped ones of the build: beyond the clamp the atoms
  // stop moving but the violation keeps rising.
  v = std::max({v, std::abs(q[5]), std::abs(q[6])});
  v /= limits.angle_tolerance * kRadPerDegD;
  return std::isfinite(v) ? v : std::numeric_limits<double>::max();
}

namespace {

ModelAtom atom(std::string_view name, const Vector3d& xyz) { return {std::string(name), element_of(name), xyz}; }

}  // namespace

std::vector<ModelAtom> full_nucleotide(std::vector<ModelAtom> kept, const Heavy& h, const Base& base, const Vars& q,
                                       Kind kind, bool five_prime, bool three_prime) {
  std::vector<ModelAtom> atoms;
  atoms.reserve(kept.size() + kSlots + 10);
  // Relies on C1' being the last slot: it is not written from h, so it appears only if `kept`
  // contains it.
  for (int s = 0; s < kC1; ++s) {
    if (five_prime && (s == kP || s == kOP1 || s == kOP2)) continue;
    if (s == kO2 && kind != Kind::kRna) continue;
    atoms.push_back(atom(kSlotName[s], h[s]));
  }
  std::vector<ModelAtom> hydrogens;
  hydrogens.reserve(kept.size());
  for (ModelAtom& a : kept) {
    // The first letter decides only where the element is blank. Hydrogens are held back so that
    // they follow the backbone's own.
    bool hydrogen = a.element == "H" || (a.element.empty() && !a.name.empty() && a.name[0] == 'H');
    (hydrogen ? hydrogens : atoms).push_back(std::move(a));
  }
  atoms.push_back(atom("H5'", place_pair(h[kC5], h[kC4], h[kO5], kCH, kTurnHalfHCH, -1)));
  atoms.push_back(atom("H5''", place_pair(h[kC5], h[kC4], h[kO5], kCH, kTurnHalfHCH, +1)));
  atoms.push_back(atom("H4'", place_methine(h[kC4], h[kC3], h[kO4], h[kC5], kCH)));
  atoms.push_back(atom("H3'", place_methine(h[kC3], h[kC2], h[kC4], h[kO3], kCH)));
  if (kind == Kind::kRna) {
    atoms.push_back(atom("H2'", place_methine(h[kC2], h[kC1], h[kC3], h[kO2], kCH)));
    atoms.push_back(atom("HO2'", place_torsion(h[kC1], h[kC2], h[kO2], kOH, kTurnCOH, 180.0 * kRadPerDegD)));
  } else {
    atoms.push_back(atom("H2'", place_pair(h[kC2], h[kC1], h[kC3], kCH, kTurnHalfHCH, +1)));
    atoms.push_back(atom("H2''", place_pair(h[kC2], h[kC1], h[kC3], kCH, kTurnHalfHCH, -1)));
  }
  atoms.push_back(atom("H1'", place_methine(h[kC1], base.n, h[kO4], h[kC2], kCH)));
  for (ModelAtom& a : hydrogens) atoms.push_back(std::move(a));
  // The 5' residue has no phosphate, so this hydrogen takes the torsion beta that would have
  // placed P.
  if (five_prime) atoms.push_back(atom("HO5'", place_torsion(h[kC4], h[kC5], h[kO5], kOH, kTurnCOH, q[4])));
  if (three_prime)
    atoms.push_back(atom("HO3'", place_torsion(h[kC4], h[kC3], h[kO3], kOH, kTurnCOH, -150.0 * kRadPerDegD)));
  for (ModelAtom& a : atoms)
    if (!a.xyz.allFinite()) a.xyz = Vector3d::Zero();
  return atoms;
}

}  // namespace strandor::model::backbone

namespace strandor::model {

using backbone::angle_at;
using Eigen::Vector3d;

// Limits are inclusive, and a NaN fails its comparison, so such a link is not closed.
bool LinkGeometry::closed(const LinkLimits& limits) const {
  return std::abs(length - limits.length) <= limits.length_tolerance &&
         std::abs(c3_o3_p - limits.c3_o3_p) <= limits.angle_tolerance &&
         std::abs(o3_p_o5 - limits.o3_p_o5) <= limits.angle_tolerance;
}

// `step` is the index of the residue on the 5' side. If either residue or one of the four atoms is
// absent, a default LinkGeometry is returned.
LinkGeometry measure_link(const ModelChain& chain, int step) {
  auto find = [&](int r, const char* name) -> const Vector3d* {
    if (r < 0 || r >= static_cast<int>(chain.residues.size())) return nullptr;
    for (const ModelAtom& a : chain.residues[r].atoms)
      if (a.name == name) return &a.xyz;
    return nullptr;
  };
  const Vector3d *c3 = find(step, "C3'"), *o3 = find(step, "O3'"), *p = find(step + 1, "P"),
                 *o5 = find(step + 1, "O5'");
  if (!c3 || !o3 || !p || !o5) return {};
  LinkGeometry g;
  g.length = (*o3 - *p).norm();
  g.c3_o3_p = angle_at(*c3, *o3, *p) / kRadPerDegD;
  g.o3_p_o5 = angle_at(*o3, *p, *o5) / kRadPerDegD;
  // Keeps the length an ordinary number that compares as hugely too long, so closed() rejects it.
  if (!std::isfinite(g.length)) g.length = std::numeric_limits<double>::max();
  return g;
}

}  // namespace strandor::model
