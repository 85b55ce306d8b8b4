// The forms against the fibre duplexes they are measured from: each
// duplex's sequence made into a parameter table with its form and rebuilt
// with the standard bases lands on the fibre's bases and C1' atoms; the
// tables keep the rule that a step read from strand II is its complement
// with shift and tilt of the other sign, and so do real structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gemmi/mmread.hpp>

#include "forms/duplex.hpp"
#include "forms/form.hpp"
#include "forms/step_table.hpp"
#include "standard/analysis.hpp"
#include "standard/rebuild.hpp"

namespace {

using namespace strandor::forms;
using strandor::standard::Frame;
using strandor::standard::Residue;

const std::string kData = std::string(STRANDOR_TEST_DATA);

// The residues of the first model in file order.
std::vector<Residue> read_residues(const std::string& path) {
  const gemmi::Structure st = gemmi::read_structure_file(path);
  std::vector<Residue> out;
  for (const gemmi::Chain& chain : st.models.at(0).chains)
    for (const gemmi::Residue& r : chain.residues) {
      Residue residue{r.name, chain.name + ":" + std::to_string(r.seqid.num.value), {}};
      for (const gemmi::Atom& a : r.atoms) residue.atoms.push_back({a.name, a.altloc, {a.pos.x, a.pos.y, a.pos.z}});
      out.push_back(residue);
    }
  return out;
}

char letter_of(const Residue& r) { return r.name.back(); }

const Eigen::Vector3d* find_atom(const Residue& r, std::string_view name) {
  for (const auto& a : r.atoms)
    if (strandor::standard::normalised_atom_name(a.name) == name) return &a.xyz;
  return nullptr;
}

double rms_after_fit(std::vector<Eigen::Vector3d> built, const std::vector<Eigen::Vector3d>& observed) {
  const Frame fit = strandor::standard::least_squares_fit(built, observed);
  double sum = 0;
  for (std::size_t k = 0; k < built.size(); ++k) sum += (fit.apply(built[k]) - observed[k]).squaredNorm();
  return std::sqrt(sum / static_cast<double>(built.size()));
}

struct Fibre {
  const char* file;  // under tests/
  const char* form;
};

void PrintTo(const Fibre& f, std::ostream* os) { *os << f.file; }

class FibreDuplex : public ::testing::TestWithParam<Fibre> {};

// Every base heavy atom and C1' of the fibre, built from the form's tables
// through design_duplex and the rebuild, superposed as a whole: within
// 0.05 A. The floor is each standard base superposed on its own fibre base
// (the fibre's bases are not the standard bases); the tables add next to
// nothing to it.
TEST_P(FibreDuplex, RebuildsFromItsFormOnTheFibreBasesAndC1) {
  const std::vector<Residue> residues = read_residues(kData + "/" + GetParam().file);
  const std::size_t n = residues.size() / 2;
  std::string sequence;
  for (std::size_t i = 0; i < n; ++i) sequence += letter_of(residues[i]);
  DuplexRequest request;
  request.sequence = sequence;
  request.form = find_form(GetParam().form);
  const Duplex duplex = design_duplex(request);
  ASSERT_EQ(duplex.table.rows.size(), n);
  const strandor::standard::Rebuilt rebuilt = strandor::standard::rebuild(duplex.table);

  std::vector<Eigen::Vector3d> built, observed, floor_built;
  for (std::size_t i = 0; i < n; ++i)
    for (int strand = 0; strand < 2; ++strand) {
      const Residue& r = residues[strand == 0 ? i : 2 * n - 1 - i];
      const char letter = strand == 0 ? duplex.table.rows[i].base1 : duplex.table.rows[i].base2;
      ASSERT_EQ(letter, letter_of(r));
      const Frame& frame = strand == 0 ? rebuilt.pairs[i].base1 : rebuilt.pairs[i].base2;
      const Frame own = strandor::standard::fit_base(r, letter).frame;
      for (const auto& atom : strandor::standard::place_standard_base(letter, frame)) {
        const Eigen::Vector3d* at = find_atom(r, atom.name);
        ASSERT_NE(at, nullptr) << r.label << " " << atom.name;
        built.push_back(atom.xyz);
        observed.push_back(*at);
        floor_built.push_back(own.apply(frame.r.transpose() * (atom.xyz - frame.o)));
      }
    }
  const double rms = rms_after_fit(built, observed);
  double floor = 0;
  for (std::size_t k = 0; k < observed.size(); ++k) floor += (floor_built[k] - observed[k]).squaredNorm();
  floor = std::sqrt(floor / static_cast<double>(observed.size()));
  std::printf("%s with %s: bases + C1' (%zu atoms) rms %.4f A; floor %.4f A\n", GetParam().file, GetParam().form,
              built.size(), rms, floor);
  EXPECT_LE(rms, 0.05);
  EXPECT_LE(rms, floor + 0.005);
}

INSTANTIATE_TEST_SUITE_P(Forms, FibreDuplex,
                         ::testing::Values(Fibre{"examples/reference/fiber-bdna-12-base.pdb", "b-dna"},
                                           Fibre{"examples/reference/fiber-bdna-20-base.pdb", "b-dna"},
                                           Fibre{"forms/fiber-adna-12-base.pdb", "a-dna"},
                                           Fibre{"examples/reference/fiber-arna-12-base.pdb", "a-rna"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.form) + "_" + std::to_string(info.index);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Each form's sixteen steps: XY and its complement step differ in the sign
// of shift and tilt only, and a self-complementary step has neither (the
// fibre is symmetric under its dyads).
TEST(FormTables, KeepTheComplementRule) {
  const char letters[] = "ACGT";
  for (const Form& form : forms())
    for (char a : std::string_view(letters, 4))
      for (char b : std::string_view(letters, 4)) {
        const std::string c = complement_step(a, b);
        const Six expected = from_other_strand(form.step(c[0], c[1]));
        for (int k = 0; k < 6; ++k)
          EXPECT_NEAR(form.step(a, b)[k], expected[k], 2e-6) << form.name << " " << a << b << " field " << k + 1;
      }
}

// A U stands where the form's T stands: the same pair and steps.
TEST(FormTables, ReadUAsT) {
  for (const Form& form : forms()) {
    EXPECT_EQ(form.pair('U'), form.pair('T'));
    EXPECT_EQ(form.step('A', 'U'), form.step('A', 'T'));
    EXPECT_EQ(form.step('u', 'g'), form.step('T', 'G'));
  }
  EXPECT_EQ(find_form("b-dna")->kind, Kind::kDna);
  EXPECT_EQ(find_form("a-rna")->kind, Kind::kRna);
  EXPECT_EQ(find_form("B-DNA"), nullptr);
  EXPECT_EQ(form_names(), "b-dna, a-dna, a-rna");
}

// A real duplex read from strand II: its pairs in the other order, each
// pair's bases exchanged. Step i of strand I (XY) is then step n - i of
// strand II, the complement step, with shift and tilt negated and the rest
// the same, to the last bits. 430D's Watson-Crick stem and the B-DNA fibre
// with all sixteen steps.
struct Duplex2 {
  const char* file;
  std::vector<std::pair<int, int>> pairs;  // residue numbers of base I, base II
};

TEST(StepSignRule, HoldsOnRealFrames) {
  std::vector<std::pair<int, int>> fibre;
  for (int i = 1; i <= 20; ++i) fibre.push_back({i, 41 - i});
  const Duplex2 cases[] = {
      {"fit/srl-430d.pdb", {{1, 29}, {2, 28}, {3, 27}, {4, 26}, {5, 25}, {6, 24}}},
      {"examples/reference/fiber-bdna-20-base.pdb", fibre},
  };
  for (const Duplex2& c : cases) {
    std::map<int, Residue> by_number;
    for (const Residue& r : read_residues(kData + "/" + c.file))
      by_number[std::stoi(r.label.substr(r.label.find(':') + 1))] = r;
    std::vector<strandor::standard::PairInput> forward, backward;
    for (const auto& [a, b] : c.pairs) forward.push_back({by_number.at(a), by_number.at(b), false});
    for (auto it = c.pairs.rbegin(); it != c.pairs.rend(); ++it)
      backward.push_back({by_number.at(it->second), by_number.at(it->first), false});
    const strandor::standard::ResidueNames names;
    const auto one = strandor::standard::analyse(forward, names), two = strandor::standard::analyse(backward, names);
    const std::size_t steps = one.steps.size();
    double worst = 0, largest_shift = 0;
    for (std::size_t i = 0; i < steps; ++i) {
      const char a = one.pairs[i].base1.letter, b = one.pairs[i + 1].base1.letter;
      const auto& other = two.pairs[steps - 1 - i];
      auto upper = [](char l) { return static_cast<char>(std::toupper(static_cast<unsigned char>(l))); };
      EXPECT_EQ(std::string({upper(other.base1.letter), upper(two.pairs[steps - i].base1.letter)}),
                complement_step(a, b));
      const Six expected = from_other_strand(two.steps[steps - 1 - i].step.p);
      for (int k = 0; k < 6; ++k) worst = std::max(worst, std::abs(one.steps[i].step.p[k] - expected[k]));
      largest_shift = std::max(largest_shift, std::abs(one.steps[i].step.p[0]));
    }
    std::printf("%s: %zu steps read from both strands agree to %.1e (shift up to %.2f)\n", c.file, steps, worst,
                largest_shift);
    EXPECT_LT(worst, 1e-9);
  }
}

}  // namespace
