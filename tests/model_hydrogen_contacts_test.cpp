// The judgement of contacts involving a hydrogen in a finished chain: which
// pairs count (more than three bonds apart, one a hydrogen, one placed by
// the backbone), each against its own limit, and which pair a residue's
// contact names. Each case plants one pair at a chosen distance in a small
// chain whose other atoms stand 10 A apart.
#include "model/backbone/hydrogen_contacts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strandor::model::backbone {
namespace {

using Eigen::Vector3d;

struct Atom { int residue; const char* name; const char* element; const char* on; };

// Two nucleotides: the backbone atoms the cases need, and a few base atoms
// with their hydrogens (each 1 A from the atom it is on).
const std::vector<Atom> kAtoms{
    {0, "C5'", "C", nullptr}, {0, "C4'", "C", nullptr}, {0, "O4'", "O", nullptr}, {0, "C3'", "C", nullptr},
    {0, "O3'", "O", nullptr}, {0, "C2'", "C", nullptr}, {0, "C1'", "C", nullptr}, {0, "H5'", "H", "C5'"},
    {0, "H1'", "H", "C1'"},   {0, "H2''", "H", "C2'"},  {0, "H3'", "H", "C3'"},   {0, "N9", "N", nullptr},
    {0, "C8", "C", nullptr},  {0, "H8", "H", "C8"},     {0, "N6", "N", nullptr},  {0, "H61", "H", "N6"},
    {1, "P", "P", nullptr},   {1, "OP1", "O", nullptr}, {1, "O5'", "O", nullptr}, {1, "C5'", "C", nullptr},
    {1, "C4'", "C", nullptr}, {1, "O4'", "O", nullptr}, {1, "C3'", "C", nullptr}, {1, "C2'", "C", nullptr},
    {1, "C1'", "C", nullptr}, {1, "H5'", "H", "C5'"},   {1, "N1", "N", nullptr},  {1, "C5", "C", nullptr}};

ModelAtom* find(ModelChain& chain, int residue, const std::string& name) {
  for (ModelAtom& a : chain.residues[residue].atoms)
    if (a.name == name) return &a;
  return nullptr;
}

ModelChain fixture() {
  ModelChain chain;
  chain.id = "A";
  chain.residues.resize(2);
  int k = 0;
  for (const Atom& a : kAtoms)
    if (!a.on) chain.residues[a.residue].atoms.push_back({a.name, a.element, Vector3d(10.0 * k++, 0, 0)});
  for (const Atom& a : kAtoms)
    if (a.on) chain.residues[a.residue].atoms.push_back({a.name, a.element, find(chain, a.residue, a.on)->xyz + Vector3d(0, 1, 0)});
  return chain;
}

// `mover` put `d` from `target`, straight out from the atom the target is
// on (or along y): nothing else comes nearer.
void plant(ModelChain& chain, int mover_residue, const char* mover, int target_residue, const char* target, double d) {
  const Vector3d t = find(chain, target_residue, target)->xyz;
  Vector3d out = Vector3d::UnitY();
  for (const Atom& a : kAtoms)
    if (a.residue == target_residue && std::string(a.name) == target && a.on)
      out = (t - find(chain, target_residue, a.on)->xyz).normalized();
  find(chain, mover_residue, mover)->xyz = t + d * out;
}

TEST(HydrogenContacts, EachPairAgainstItsOwnLimit) {
  struct Case {
    const char* what;
    int mover_residue; const char* mover; int target_residue; const char* target;
    double d;
    bool found;
    double limit;
  };
  const std::vector<Case> cases{
      {"two hydrogens inside 1.8 A", 1, "H5'", 0, "H8", 1.7, true, 1.8},
      {"two hydrogens at 1.9 A", 1, "H5'", 0, "H8", 1.9, false, 0},
      {"a hydrogen and a heavy atom inside 2.2 A, five atoms apart across the link", 0, "H3'", 1, "OP1", 2.1, true, 2.2},
      {"a hydrogen and a heavy atom at 2.3 A", 0, "H3'", 1, "OP1", 2.3, false, 0},
      {"1-4 across the link, however close", 0, "H3'", 1, "P", 1.0, false, 0},
      {"1-4 in the sugar, however close", 0, "H2''", 0, "C4'", 1.0, false, 0},
      {"1-6 in one nucleotide", 0, "H5'", 0, "H1'", 1.5, true, 1.8},
      {"a hydrogen on N and an O at a hydrogen bond's length", 1, "O4'", 0, "H61", 1.7, false, 0},
      {"a hydrogen on N and an O closer than a hydrogen bond", 1, "O4'", 0, "H61", 1.4, true, 1.5},
      {"two base atoms, left to the bases", 1, "C5", 0, "H8", 1.0, false, 0},
  };
  ASSERT_FALSE(hydrogen_contacts(fixture())[1].found());
  for (const Case& c : cases) {
    ModelChain chain = fixture();
    plant(chain, c.mover_residue, c.mover, c.target_residue, c.target, c.d);
    const std::vector<HydrogenContact> contacts = hydrogen_contacts(chain);
    ASSERT_EQ(contacts.size(), 2u);
    const int later = std::max(c.mover_residue, c.target_residue);
    EXPECT_FALSE(contacts[1 - later].found()) << c.what;
    const HydrogenContact& got = contacts[later];
    ASSERT_EQ(got.found(), c.found) << c.what << ": " << got.first_atom << " - " << got.second_atom;
    if (!c.found) continue;
    EXPECT_NEAR(got.distance, c.d, 1e-9) << c.what;
    EXPECT_EQ(got.limit, c.limit) << c.what;
    const bool mover_first = c.mover_residue < c.target_residue ||
                             (c.mover_residue == c.target_residue && got.first_atom == c.mover);
    EXPECT_EQ(got.first_atom, mover_first ? c.mover : c.target) << c.what;
    EXPECT_EQ(got.second_atom, mover_first ? c.target : c.mover) << c.what;
    EXPECT_EQ(got.first, std::min(c.mover_residue, c.target_residue)) << c.what;
  }
}

// Of two contacts, the one farther inside its own limit is named, not the
// closer pair.
TEST(HydrogenContacts, NamesTheDeepestPair) {
  ModelChain chain = fixture();
  plant(chain, 1, "H5'", 0, "H8", 1.7);   // 0.1 A inside 1.8
  plant(chain, 0, "H3'", 1, "OP1", 1.9);  // 0.3 A inside 2.2
  const HydrogenContact got = hydrogen_contacts(chain)[1];
  ASSERT_TRUE(got.found());
  EXPECT_EQ(got.first_atom, "H3'");
  EXPECT_EQ(got.second_atom, "OP1");
  EXPECT_NEAR(got.distance, 1.9, 1e-9);
}

}  // namespace
}  // namespace strandor::model::backbone
