// The program's templates in the standard reference frame (each placed so
// that its own fitted standard frame lands on the frame asked for), and the
// model entry for bases already placed: strand kinds by the letters, the
// chains' order and names.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "basepair/template_library.hpp"
#include "model/placed_model.hpp"
#include "model/standard_templates.hpp"
#include "standard/base_frame.hpp"
#include "standard/parameters.hpp"
#include "support/run_program.hpp"
#include "textio/units.hpp"

namespace {

using namespace strandor;
using namespace strandor::model;
using strandor::testing::TempDir;

TemplateSlots slots_of(const std::string& text) {
  TempDir dir;
  dir.write("DataSet.dat", text);
  Units units(dir.path());
  TemplateSlots slots;
  load_templates(units, "DataSet.dat", slots);
  units.close_all_quietly();
  return slots;
}

const TemplateSlots& real_slots() {
  static const TemplateSlots slots = slots_of(strandor::testing::real_templates());
  return slots;
}

standard::Residue residue_of(const ModelResidue& r) {
  standard::Residue out{"", "placed", {}};
  for (const ModelAtom& a : r.atoms) out.atoms.push_back({a.name, ' ', a.xyz});
  return out;
}

// A frame anywhere, turned any way.
standard::Frame random_frame(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Eigen::Vector3d axis(u(rng), u(rng), u(rng));
  return {standard::rotation(axis, 180.0 * u(rng)), Eigen::Vector3d(40 * u(rng), 40 * u(rng), 40 * u(rng))};
}

// How far the data file's stated motion of the standard base (template =
// R standard + t, in the Watson-Crick block) puts the origin from the
// template's own fitted frame, angstrom.
double stated_motion_miss(char letter) {
  const TemplateSlots& slots = real_slots();
  const auto slot = static_cast<std::size_t>(3 * (base_number(static_cast<char>(std::toupper(letter))) - 1));
  Eigen::Vector3d stated;
  for (std::size_t i = 0; i < 3; ++i) stated[static_cast<int>(i)] = slots.transl[slot][i];
  standard::Residue in_file{"", "template", {}};
  for (std::size_t a = 0; a < static_cast<std::size_t>(slots.natmbase[slot]); ++a) {
    const Vec3f& x = slots.xyzbase[slot][a];
    in_file.atoms.push_back({standard::normalised_atom_name(slots.atomnm[slot][a].view()), ' ',
                             Eigen::Vector3d(x.x, x.y, x.z)});
  }
  return (standard::fit_base(in_file, letter).frame.o - stated).norm();
}

// Every template, upper and lower case, placed on frames anywhere: the
// standard base fitted to the placed atoms gives the frame back. The data
// file's stated motions of the standard base are where the unrounded
// standard went; the rounded atoms' own fit differs from them, which is why
// the templates are fitted.
TEST(StandardTemplates, EachTemplatesFittedFrameLandsOnTheFrameAsked) {
  const StandardTemplates templates(real_slots());
  std::mt19937 rng(31);
  double worst = 0, stated_off = 0;
  for (char letter : {'A', 'G', 'C', 'U', 'T', 'a', 'g', 'c', 'u', 't'}) {
    SCOPED_TRACE(std::string(1, letter));
    ASSERT_FALSE(templates.missing(letter));
    for (int k = 0; k < 20; ++k) {
      const standard::Frame frame = random_frame(rng);
      const ModelResidue placed = templates.placed(letter, frame);
      EXPECT_EQ(placed.base, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
      const standard::BaseFit fit = standard::fit_base(residue_of(placed), letter);
      const double off = std::max((fit.frame.r - frame.r).cwiseAbs().maxCoeff(), (fit.frame.o - frame.o).norm());
      worst = std::max(worst, off);
      EXPECT_LT(off, 1e-9);
    }
    stated_off = std::max(stated_off, stated_motion_miss(letter));
  }
  std::printf("templates placed on 200 frames: fitted frames within %.1e of the frames asked; the data file's stated "
              "motions miss the templates' own fits by up to %.1e A\n",
              worst, stated_off);
}

// Letters without a template: no block of that base, a block whose ring
// the standard base cannot be fitted to, letters the file never holds.
TEST(StandardTemplates, SayWhyALetterHasNoTemplate) {
  std::string text = strandor::testing::simple_templates();
  const auto rename = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  rename("COMPND  GUA W", "COMPND  XXX W");  // an unknown block: G's Watson-Crick slot stays empty
  // U's Watson-Crick block with its N1 renamed: no ring to fit.
  const std::size_t block = text.find("COMPND  URA W");
  ASSERT_NE(block, std::string::npos);
  const std::size_t n1 = text.find(" N1   URA", block);
  ASSERT_NE(n1, std::string::npos);
  text.replace(n1, 9, " NX   URA");
  const StandardTemplates templates(slots_of(text));
  struct Case {
    char letter;
    const char* says;  // empty: it has one
  };
  const Case cases[] = {
      {'A', ""},
      {'c', ""},
      {'G', "no Watson-Crick-edge block of G"},
      {'g', "no Watson-Crick-edge block of G"},
      {'U', "no base ring"},
      {'I', "the bases A, C, G, T and U only"},
      {'P', "the bases A, C, G, T and U only"},
      {'-', "the bases A, C, G, T and U only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    const std::optional<std::string> why = templates.missing(c.letter);
    if (*c.says == '\0') {
      EXPECT_FALSE(why);
      EXPECT_GE(templates.ring_rms(c.letter), 0.0);
    } else {
      ASSERT_TRUE(why);
      EXPECT_NE(why->find(c.says), std::string::npos) << *why;
      EXPECT_EQ(templates.ring_rms(c.letter), -1.0);
    }
  }
}

PlacedPair pair_of(char first, char second) {
  PlacedPair p;
  p.base1.base = first;
  p.base2.base = second;
  p.base1.atoms = {{"C1'", "", Eigen::Vector3d(1, 2, 3)}};
  p.base2.atoms = {{"C1'", "", Eigen::Vector3d(4, 5, 6)}};
  return p;
}

std::vector<PlacedPair> pairs_of(const std::string& strand1, const std::string& strand2) {
  std::vector<PlacedPair> out;
  for (std::size_t i = 0; i < strand1.size(); ++i) out.push_back(pair_of(strand1[i], strand2[i]));
  return out;
}

// Each strand's kind: a T makes DNA, a U without a T RNA, neither takes the
// partner's (DNA when neither strand tells); forced kinds, and a T refused
// in RNA.
TEST(PlacedModel, StrandKindsByTheLetters) {
  struct Case {
    const char* first;   // strand I's letters, pair by pair
    const char* second;  // strand II's
    KindChoice choice;
    Kind kind1, kind2;
    bool refused = false;
  };
  const Case cases[] = {
      {"GCAT", "CGTA", KindChoice::kAuto, Kind::kDna, Kind::kDna},
      {"GCAU", "CGUA", KindChoice::kAuto, Kind::kRna, Kind::kRna},
      {"GCGC", "CGCG", KindChoice::kAuto, Kind::kDna, Kind::kDna},
      {"GCGA", "CGCU", KindChoice::kAuto, Kind::kRna, Kind::kRna},  // strand I takes strand II's
      {"GCGT", "CGCG", KindChoice::kAuto, Kind::kDna, Kind::kDna},  // strand II takes strand I's
      {"GAGC", "UGUG", KindChoice::kAuto, Kind::kRna, Kind::kRna},
      {"GTGU", "CGCG", KindChoice::kAuto, Kind::kDna, Kind::kDna},  // a T with a U: DNA, its U deoxyuridine
      {"GTGC", "UGCG", KindChoice::kAuto, Kind::kDna, Kind::kRna},  // a hybrid
      {"GCGC", "CGCG", KindChoice::kRna, Kind::kRna, Kind::kRna},
      {"GUGC", "CGCG", KindChoice::kDna, Kind::kDna, Kind::kDna},
      {"GCGC", "CGCT", KindChoice::kRna, Kind::kRna, Kind::kRna, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    const auto pairs = pairs_of(c.first, c.second);
    if (c.refused) {
      try {
        strand_kinds(pairs, c.choice);
        ADD_FAILURE() << "not refused";
      } catch (const ModelRefusal& r) {
        EXPECT_EQ(std::string(r.what()),
                  "strand II holds a T, which an RNA chain cannot hold: use --kind dna or --kind auto");
      }
      continue;
    }
    const auto kinds = strand_kinds(pairs, c.choice);
    EXPECT_EQ(kinds[0], c.kind1);
    EXPECT_EQ(kinds[1], c.kind2);
  }
}

// Chain A holds strand I in pair order, chain B strand II from the last
// pair to the first; names by kind (a U in DNA is DU), elements from the
// names, the atoms where they were placed.
TEST(PlacedModel, ChainsInStrandOrderNamedByTheirKind) {
  std::vector<PlacedPair> pairs = pairs_of("GTU", "CAG");
  pairs[2].base2.atoms[0].xyz = Eigen::Vector3d(7, 8, 9);
  const Model m = model_of_placed_pairs(pairs, KindChoice::kAuto);
  ASSERT_EQ(m.chains.size(), 2u);
  EXPECT_EQ(m.chains[0].id, "A");
  EXPECT_EQ(m.chains[1].id, "B");
  std::vector<std::string> a, b;
  for (const ModelResidue& r : m.chains[0].residues) a.push_back(r.name);
  for (const ModelResidue& r : m.chains[1].residues) b.push_back(r.name);
  EXPECT_EQ(a, (std::vector<std::string>{"DG", "DT", "DU"}));
  EXPECT_EQ(b, (std::vector<std::string>{"DG", "DA", "DC"}));
  EXPECT_EQ(m.chains[1].residues[0].atoms[0].xyz, Eigen::Vector3d(7, 8, 9));
  EXPECT_EQ(m.chains[1].residues[0].atoms[0].element, "C");
}

}  // namespace
