// The named pairs: their medians against the reference table's, either
// strand order giving the same pair, the hydrogen bonds of the built pairs
// against the exemplars', the names and letters each fits, thymine for
// uracil, and a named pair standing in each form's helix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "forms/duplex.hpp"
#include "forms/named_pairs.hpp"
#include "forms/placement.hpp"
#include "forms/statistics.hpp"
#include "standard/base_frame.hpp"
#include "standard/rebuild.hpp"

namespace {

using namespace strandor::forms;
using strandor::standard::Frame;

// ---------------------------------------------------------------------------
// Medians.

TEST(Medians, OfLengthsAndAngles) {
  struct Case {
    std::vector<double> values;
    double median, circular;
  };
  const Case cases[] = {
      {{3}, 3, 3},
      {{1, 5, 2}, 2, 2},
      {{4, 1, 3, 2}, 2.5, 2.5},
      {{170, -170}, 0, 180},                // the circle cut at 0, the gap's middle
      {{-175, 170, 175, -170}, 0, 180},     // across 180
      {{179, -179, 178}, 178, 179},         // -179 is 181
      {{-10, 350 - 360, 10, 20}, 0, 0},     // around 0
      {{-91.88, -92.11, -93.19, -85.25, -84.53, -90.62}, -91.25, -91.25},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(median(c.values), c.median);
    EXPECT_NEAR(circular_median(c.values), c.circular, 1e-12);
  }
}

// ---------------------------------------------------------------------------
// The library against the reference's per-type medians (two-decimal values,
// its own medians of its two-decimal exemplar values).

struct ReferenceMedian {
  const char* type;
  Six p;
};
const ReferenceMedian kReference[] = {
    {"GU_cWW", {-2.44, -0.52, 0.02, -1.59, -10.25, 2.71}},  {"GA_tSH", {6.74, -4.36, 0.32, -9.86, -0.54, -4.83}},
    {"GA_cWW", {0.09, 1.48, -0.34, 21.44, -12.97, -21.52}},  {"AA_tHH", {5.80, -5.09, 0.08, 1.19, 8.49, 177.31}},
    {"AA_tWH", {4.06, 1.35, 0.18, -15.52, -5.61, -108.77}},  {"GG_cWH", {1.45, 3.56, -0.07, -2.56, -1.95, -91.25}},
    {"GG_tWH", {5.56, -0.13, 0.22, -24.08, 16.93, -119.15}}, {"UU_cWW", {2.43, -1.97, 0.01, 4.27, -15.81, 15.61}},
    {"CA_cWW", {2.19, -0.39, 0.07, 1.74, -16.89, 8.84}},     {"AU_tHW", {-4.11, -2.06, -0.07, 0.82, 0.84, -97.22}},
    {"AU_cHW", {0.37, -3.48, 0.36, 2.23, 17.32, 62.16}},     {"AU_tWW", {0.18, 1.42, -0.11, -0.22, -6.52, 169.52}},
    {"GC_tWW", {0.19, 3.92, 0.34, 21.53, 33.67, 156.77}},    {"cSS_AC", {2.09, 7.68, -0.36, -8.87, -15.23, 155.95}},
    {"tSS_AG", {2.64, 7.44, -0.21, 20.36, -7.33, 152.93}},   {"cHS_UG", {-8.02, -1.87, 0.22, 1.09, -4.94, -14.03}},
    {"cWS_AC", {-6.94, -1.18, -0.10, -0.30, -20.32, 48.17}}, {"tWS_AG", {-3.49, 4.05, 0.64, -5.38, 2.51, 66.47}},
    {"cHH_AG", {-2.18, 3.65, -0.97, -32.22, -6.57, -117.64}},
};

// Each type's median of our own measurements is the reference's median of
// its two-decimal values, to their rounding: half a unit of the last digit
// for the values, as much again for a median of an even count.
TEST(PairTypes, MediansAgreeWithTheReferenceTable) {
  ASSERT_EQ(pair_types().size(), std::size(kReference));
  double worst_length = 0, worst_angle = 0;
  for (std::size_t t = 0; t < pair_types().size(); ++t) {
    const PairType& type = pair_types()[t];
    ASSERT_EQ(type.numbers->type, kReference[t].type);
    for (int k = 0; k < 6; ++k) {
      const double off = std::abs(type.numbers->median[k] - kReference[t].p[k]);
      (k < 3 ? worst_length : worst_angle) = std::max(k < 3 ? worst_length : worst_angle, off);
      EXPECT_LE(off, 0.0101) << type.numbers->type << " parameter " << k + 1;
    }
  }
  std::printf("19 pair types: medians within %.4f A and %.4f degrees of the reference table's\n", worst_length,
              worst_angle);
}

// ---------------------------------------------------------------------------
// Built pairs.

struct BuiltPair {
  std::map<std::string, Eigen::Vector3d> base1, base2;  // atom name -> position
};

BuiltPair build(char base1, char base2, const Six& p, bool same_way, const Frame& frame = Frame{}) {
  const strandor::standard::PairBases bases = strandor::standard::place_pair(p, same_way);
  BuiltPair out;
  for (const auto& a : strandor::standard::place_standard_base(base1, strandor::standard::compose(frame, bases.base1)))
    out.base1[std::string(a.name)] = a.xyz;
  for (const auto& a : strandor::standard::place_standard_base(base2, strandor::standard::compose(frame, bases.base2)))
    out.base2[std::string(a.name)] = a.xyz;
  return out;
}

std::vector<NamedPair> every_named_pair() {
  std::vector<NamedPair> out;
  for (char a : {'A', 'C', 'G', 'T', 'U'})
    for (char b : {'A', 'C', 'G', 'T', 'U'})
      for (const NamedPair& p : named_pairs(a, b)) out.push_back(p);
  return out;
}

// Each named pair in the other strand order is the same two bases in the
// same place: built from the derived parameters and superposed on the pair
// built in the exemplars' order (its base I on the other's base II), to
// 1e-9. The derived parameters are those of exchanging the bases: shear
// and buckle change sign for a '-' pair, all six for a '+' pair.
TEST(NamedPairs, EitherStrandOrderIsTheSamePair) {
  int pairs = 0;
  double worst = 0;
  for (const NamedPair& p : every_named_pair()) {
    if (!p.swapped) continue;
    SCOPED_TRACE(p.type->numbers->type);
    const BuiltPair swapped = build(p.base1, p.base2, p.parameters(), p.same_way());
    const BuiltPair exemplar = build(p.base2, p.base1, p.type->numbers->median, p.same_way());
    std::vector<Eigen::Vector3d> from, to;
    for (const auto& [name, xyz] : swapped.base1) {
      from.push_back(xyz);
      to.push_back(exemplar.base2.at(name));
    }
    for (const auto& [name, xyz] : swapped.base2) {
      from.push_back(xyz);
      to.push_back(exemplar.base1.at(name));
    }
    const Frame fit = strandor::standard::least_squares_fit(from, to);
    for (std::size_t k = 0; k < from.size(); ++k) worst = std::max(worst, (fit.apply(from[k]) - to[k]).norm());
    for (int k = 0; k < 6; ++k) {
      const bool negated = p.same_way() || k == 0 || k == 3;
      EXPECT_NEAR(p.parameters()[k], negated ? -p.type->numbers->median[k] : p.type->numbers->median[k], 1e-9);
    }
    ++pairs;
  }
  std::printf("%d named pairs in the other strand order: every atom within %.1e A of the exemplars' order\n", pairs,
              worst);
  EXPECT_GT(pairs, 20);
  EXPECT_LT(worst, 1e-9);
}

// Built with the standard bases from the median parameters, each named
// pair's donor-acceptor distances are the exemplars' medians to 0.2 A, in
// either strand order.
TEST(NamedPairs, HydrogenBondsAreTheExemplarsWithinATenthOfAnAngstromOrTwo) {
  double worst = 0;
  std::string worst_at;
  int bonds = 0;
  for (const NamedPair& p : every_named_pair()) {
    const BuiltPair built = build(p.base1, p.base2, p.parameters(), p.same_way());
    for (const HydrogenBond& b : p.bonds()) {
      const double d = (built.base1.at(std::string(b.atom1)) - built.base2.at(std::string(b.atom2))).norm();
      const double off = std::abs(d - b.distance);
      if (!p.swapped && p.base1 == p.type->base1() && p.base2 == p.type->base2())
        std::printf("%-8s %c.%c %s-%s built %.2f, exemplars' median %.2f\n", std::string(p.type->numbers->type).c_str(),
                    p.base1, p.base2, std::string(b.atom1).c_str(), std::string(b.atom2).c_str(), d, b.distance);
      if (off > worst) {
        worst = off;
        worst_at = p.name() + " " + std::string(b.atom1) + "-" + std::string(b.atom2);
      }
      EXPECT_LE(off, 0.2) << p.type->numbers->type << (p.swapped ? " swapped " : " ") << b.atom1 << "-" << b.atom2;
      ++bonds;
    }
  }
  std::printf("%d hydrogen bonds: built within %.3f A of the exemplars' medians (largest: %s)\n", bonds, worst,
              worst_at.c_str());
}

// What each name fits, both orders; a T for the U of a pair that does not
// pair with the U's Hoogsteen edge.
TEST(NamedPairs, FitTheirLetters) {
  struct Case {
    const char* name;
    char base1, base2;
    const char* type;  // nullptr: refused
    bool swapped;
  };
  const Case cases[] = {
      {"wobble", 'G', 'U', "GU_cWW", false},
      {"wobble", 'U', 'G', "GU_cWW", true},
      {"wobble", 'G', 'T', "GU_cWW", false},
      {"cWW", 'G', 'U', "GU_cWW", false},
      {"wobble", 'G', 'C', nullptr, false},
      {"sheared", 'G', 'A', "GA_tSH", false},
      {"sheared", 'A', 'G', "GA_tSH", true},
      {"tSH", 'G', 'A', "GA_tSH", false},
      {"tHS", 'A', 'G', "GA_tSH", true},
      {"tHS", 'G', 'A', nullptr, false},  // G's Hoogsteen edge with A's sugar edge: no exemplar
      {"SHEARED", 'G', 'A', "GA_tSH", false},
      {"imino", 'G', 'A', "GA_cWW", false},
      {"imino", 'A', 'G', "GA_cWW", true},
      {"hoogsteen", 'A', 'U', "AU_cHW", false},
      {"hoogsteen", 'A', 'T', "AU_cHW", false},
      {"hoogsteen", 'T', 'A', "AU_cHW", true},
      {"reverse-hoogsteen", 'A', 'T', "AU_tHW", false},
      {"reverse-hoogsteen", 'U', 'A', "AU_tHW", true},
      {"reverse-wc", 'A', 'U', "AU_tWW", false},
      {"reverse-wc", 'G', 'C', "GC_tWW", false},
      {"reverse-wc", 'C', 'G', "GC_tWW", true},
      {"tHH", 'A', 'A', "AA_tHH", false},
      {"tWH", 'A', 'A', "AA_tWH", false},
      {"tHW", 'A', 'A', "AA_tWH", true},
      {"cWH", 'G', 'G', "GG_cWH", false},
      {"cHW", 'G', 'G', "GG_cWH", true},
      {"tWH", 'G', 'G', "GG_tWH", false},
      {"cWW", 'U', 'U', "UU_cWW", false},
      {"cWW", 'T', 'T', "UU_cWW", false},
      {"cWW", 'C', 'A', "CA_cWW", false},
      {"cWW", 'A', 'C', "CA_cWW", true},
      {"cHS", 'U', 'G', "cHS_UG", false},
      {"cHS", 'T', 'G', nullptr, false},  // the methyl on T's Hoogsteen edge
      {"cSH", 'G', 'U', "cHS_UG", true},
      {"sheared", 'G', 'G', nullptr, false},
      {"no-such-pair", 'G', 'A', nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.base1 + "." + c.base2);
    const std::optional<NamedPair> p = find_named_pair(c.name, c.base1, c.base2);
    ASSERT_EQ(p.has_value(), c.type != nullptr);
    if (!p) continue;
    EXPECT_EQ(p->type->numbers->type, c.type);
    EXPECT_EQ(p->swapped, c.swapped);
  }
  // No two pairs of the same letters answer to one name.
  for (char a : {'A', 'C', 'G', 'T', 'U'})
    for (char b : {'A', 'C', 'G', 'T', 'U'}) {
      std::vector<std::string> names;
      for (const NamedPair& p : named_pairs(a, b)) {
        for (const std::string& n : {p.name(), p.family()}) {
          const bool again = std::count(names.begin(), names.end(), n) > 0 && n != p.name();
          EXPECT_FALSE(again) << a << "." << b << " " << n;
        }
        names.push_back(p.family());
        if (!p.type->name.empty()) names.push_back(p.name());
      }
    }
  const std::vector<std::string> names = pair_names();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"wobble", "sheared", "imino", "reverse-hoogsteen", "hoogsteen", "reverse-wc"}));
}

// Where a T may stand for a U its methyl (C7) keeps clear of the partner
// base (at least 3.3 A from every atom); in the U.G cHS pair, where the U
// pairs with its Hoogsteen edge, it would not.
TEST(NamedPairs, TakeThymineWhereItsMethylKeepsClear) {
  for (const PairType& type : pair_types()) {
    const bool u1 = type.base1() == 'U', u2 = type.base2() == 'U';
    if (!u1 && !u2) continue;
    const BuiltPair built =
        build(u1 ? 'T' : type.base1(), u2 ? 'T' : type.base2(), type.numbers->median, type.numbers->same_way);
    double nearest = 1e9;
    for (int side = 0; side < 2; ++side) {
      if (!(side == 0 ? u1 : u2)) continue;
      const Eigen::Vector3d methyl = (side == 0 ? built.base1 : built.base2).at("C7");
      for (const auto& [name, xyz] : side == 0 ? built.base2 : built.base1)
        nearest = std::min(nearest, (xyz - methyl).norm());
    }
    std::printf("%s: a T's methyl %.2f A from the partner base\n", std::string(type.numbers->type).c_str(), nearest);
    EXPECT_EQ(type.thymine, nearest >= 3.3) << type.numbers->type;
  }
}

// ---------------------------------------------------------------------------
// A named pair in a helix: at pair 6 of 12 in each form it suits (the DNA
// forms for pairs of DNA letters, a-rna for those of RNA letters), in
// either strand order, G.C pairs around it, built with the standard bases.
// Every other pair stands exactly where it stands in the Watson-Crick
// duplex of the same strand I, so the steps into and out of the named pair
// carry the helix through it; its C1' atoms lie on the line of the
// Watson-Crick pair's, each off by half the difference of the two C1'-C1'
// distances; its normal keeps within 20 degrees of the helix's. How near
// its bases come to the stacked pairs' is printed (docs/forms.md).

struct Built {
  strandor::standard::Rebuilt rebuilt;
  strandor::standard::ParameterTable table;
};

Built duplex_of(const Form& form, const std::string& sequence, const std::optional<std::string>& partner,
                const std::vector<PairRequest>& pairs) {
  DuplexRequest request;
  request.sequence = sequence;
  request.partner = partner;
  request.form = &form;
  request.kind = form.kind;
  request.pairs = pairs;
  const Duplex d = design_duplex(request);
  return {strandor::standard::rebuild(d.table, strandor::standard::ZFormBases::kNever), d.table};
}

std::vector<Eigen::Vector3d> base_atoms(const Built& b, int i, int strand) {
  std::vector<Eigen::Vector3d> out;
  const auto& row = b.table.rows[i];
  for (const auto& a : strandor::standard::place_standard_base(strand == 0 ? row.base1 : row.base2,
                                                                strand == 0 ? b.rebuilt.pairs[i].base1
                                                                            : b.rebuilt.pairs[i].base2))
    out.push_back(a.xyz);
  return out;
}

double nearest_stacked(const Built& b, int i) {
  double nearest = 1e9;
  for (int neighbour : {i - 1, i + 1})
    for (int s1 = 0; s1 < 2; ++s1)
      for (int s2 = 0; s2 < 2; ++s2)
        for (const auto& a : base_atoms(b, i, s1))
          for (const auto& c : base_atoms(b, neighbour, s2)) nearest = std::min(nearest, (a - c).norm());
  return nearest;
}

TEST(NamedPairs, StandInEachFormsHelix) {
  for (const Form& form : forms())
    for (char x : {'A', 'G'})
      std::printf("%s Watson-Crick %c at pair 6 of GCGCG%cCGCGCG: stacked bases %.2f apart\n",
                  std::string(form.name).c_str(), x, x,
                  nearest_stacked(duplex_of(form, std::string("GCGCG") + x + "CGCGCG", std::nullopt, {}), 5));
  double worst_nearest = 1e9, worst_elsewhere = 0;
  int cases = 0;
  for (const NamedPair& p : every_named_pair())
    for (const Form& form : forms()) {
      const bool dna = p.base1 != 'U' && p.base2 != 'U';
      const bool rna = p.base1 != 'T' && p.base2 != 'T';
      if (form.kind == Kind::kDna ? !dna : !rna) continue;
      SCOPED_TRACE(std::string(form.name) + " " + p.name() + " " + p.base1 + "." + p.base2);
      const std::string sequence = std::string("GCGCG") + p.base1 + "CGCGCG";
      const Built named = duplex_of(form, sequence, "CGCGCG" + std::string(1, p.base2) + "CGCGC",
                                    {read_pair_request("6=" + p.family())});
      const Built wc = duplex_of(form, sequence, std::nullopt, {});
      const char wc2 = complement(p.base1, form.kind);
      const PairPlacement placed = place_named_pair(p, form.pair(p.base1), p.base1, wc2);
      for (int i = 0; i < 12; ++i) {
        if (i == 5) continue;
        for (int strand = 0; strand < 2; ++strand) {
          const auto a = base_atoms(named, i, strand), b = base_atoms(wc, i, strand);
          for (std::size_t k = 0; k < a.size(); ++k) worst_elsewhere = std::max(worst_elsewhere, (a[k] - b[k]).norm());
        }
      }
      // C1' is the last atom of each standard base.
      const Eigen::Vector3d c1 = base_atoms(named, 5, 0).back(), c2 = base_atoms(named, 5, 1).back();
      const Eigen::Vector3d w1 = base_atoms(wc, 5, 0).back(), w2 = base_atoms(wc, 5, 1).back();
      EXPECT_NEAR((c1 - w1).norm(), placed.c1_offset, 1e-9);
      EXPECT_NEAR((c2 - w2).norm(), placed.c1_offset, 1e-9);
      EXPECT_NEAR(placed.c1_offset, std::abs(placed.c1_distance - placed.wc_c1_distance) / 2, 1e-12);
      EXPECT_LT(placed.normal_angle, 20.0);
      const double nearest = nearest_stacked(named, 5);
      std::printf("%-5s %-17s %c.%c %s: C1'-C1' %.2f (Watson-Crick %.2f), each C1' %.2f off, normals %.1f deg "
                  "apart, stacked bases %.2f apart\n",
                  std::string(form.name).c_str(), p.name().c_str(), p.base1, p.base2, p.family().c_str(),
                  placed.c1_distance, placed.wc_c1_distance, placed.c1_offset, placed.normal_angle, nearest);
      worst_nearest = std::min(worst_nearest, nearest);
      ++cases;
    }
  std::printf("%d named pairs in a form's helix: the other pairs where the Watson-Crick duplex has them to %.1e A; "
              "nearest base atoms of stacked pairs %.2f A\n",
              cases, worst_elsewhere, worst_nearest);
  EXPECT_LT(worst_elsewhere, 1e-9);
}

}  // namespace
