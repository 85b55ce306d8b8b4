// The model file's numbers and names: coordinates with three correctly
// rounded decimals (no negative zero), the dictionary's atom order.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gemmi/cif.hpp>

#include "model/components.hpp"
#include "model/model_file.hpp"
#include "support/run_program.hpp"

namespace {

using strandor::model::coordinate_text;

std::string exact(double v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
  return std::string(text, r.ptr);
}

TEST(ModelText, CoordinatesHaveThreeCorrectlyRoundedDecimals) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.000"},         {-0.0, "0.000"},          {-0.0004, "0.000"},     {-0.0006, "-0.001"},
      {1.2345, "1.234"},      {1.2355, "1.236"},        {-999.9994, "-999.999"}, {9999.9994, "9999.999"},
      {-40.4885719, "-40.489"}, {123456789.0, "123456789.000"}, {0.0015, "0.002"},   {2.675, "2.675"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(coordinate_text(value), text) << value;
  // Away from zero, every value as the exact decimal conversion rounds it,
  // ties and their neighbours included.
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> spread(-2000.0, 2000.0);
  for (int i = 0; i < 200000; ++i) {
    double v = spread(random);
    if (i % 3 == 0) v = (std::round(v * 1000.0) + 0.5) / 1000.0;  // near a tie
    if (i % 3 == 1) v = std::nextafter((std::round(v * 1000.0) + 0.5) / 1000.0, 0.0);
    if (std::fabs(v) < 0.0005) continue;
    ASSERT_EQ(coordinate_text(v), exact(v)) << v;
  }
  // Every length of text, up to the largest whole part written digit by
  // digit (twelve digits, a sign and the decimals) and past it.
  for (int i = 0; i < 20000; ++i) {
    const double v = spread(random) * std::pow(10.0, i % 14 - 3);
    if (std::fabs(v) < 0.0005) continue;
    ASSERT_EQ(coordinate_text(v), exact(v)) << v;
  }
}

TEST(ModelText, AtomsComeInTheDictionaryOrder) {
  using strandor::model::ModelResidue;
  struct Case {
    char base;
    std::vector<std::string> given, ordered;
  };
  const Case cases[] = {
      {'G', {"H21", "N9", "C1'", "O6", "H8", "P", "H2''", "O5'", "HO5'"},
       {"P", "O5'", "C1'", "N9", "O6", "HO5'", "H2''", "H8", "H21"}},
      {'T', {"C7", "H71", "O2'", "C2'", "HO3'", "H3'", "N1"}, {"C2'", "O2'", "N1", "C7", "H3'", "HO3'", "H71"}},
      {'A', {"XX", "C1'", "N9"}, {"C1'", "N9", "XX"}},  // unknown names last, in their order
  };
  for (const Case& c : cases) {
    ModelResidue r;
    r.base = c.base;
    for (const std::string& n : c.given) r.atoms.push_back({n, strandor::model::element_of(n), {}});
    strandor::model::order_atoms(r);
    std::vector<std::string> names;
    for (const auto& a : r.atoms) names.push_back(a.name);
    EXPECT_EQ(names, c.ordered) << c.base;
  }
}

}  // namespace

// The open steps as the model files record them: the O3'-P distance, and
// the closest contact where the link closes but the step is crowded.
TEST(ModelText, OpenStepsAreRecordedWithTheirContact) {
  using namespace strandor::model;
  Model model;
  ModelChain chain{"A", Kind::kDna, {}};
  for (int r = 0; r < 3; ++r)
    chain.residues.push_back({'C', "DC", {{"C1'", "C", Eigen::Vector3d(r * 5.0, 0, 0)}}});
  model.chains.push_back(chain);
  model.open_steps = {{"A", 1, 3.2219, -1}, {"A", 2, 1.6012, 2.3456}};
  strandor::testing::TempDir dir;
  write_model_file(model, dir / "m.pdb", ModelFormat::kPdb, {"Strandor", "test"});
  write_model_file(model, dir / "m.cif", ModelFormat::kMmcif, {"Strandor", "test"});
  const std::string pdb = dir.read("m.pdb"), cif = dir.read("m.cif");
  EXPECT_NE(pdb.find("REMARK 999 OPEN STEP: CHAIN A, RESIDUES 1-2, O3'-P 3.222 A  "), std::string::npos) << pdb;
  EXPECT_NE(pdb.find("REMARK 999 OPEN STEP: CHAIN A, RESIDUES 2-3, O3'-P 1.601 A, CONTACT 2.35 A"), std::string::npos)
      << pdb;
  for (size_t at = 0, end; (end = pdb.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << pdb.substr(at, end - at);
  gemmi::cif::Document doc = gemmi::cif::read_string(cif);
  gemmi::cif::Table open = doc.blocks.at(0).find("_strandor_open_step.", {"O3P_distance", "closest_contact"});
  ASSERT_EQ(open.length(), 2u) << cif;
  EXPECT_EQ(open[0][0], "3.222");
  EXPECT_EQ(open[0][1], ".");
  EXPECT_EQ(open[1][0], "1.601");
  EXPECT_EQ(open[1][1], "2.346");
}

// Every atom name comes back from the mmCIF file as it was written: more
// distinct names than the writer keeps by their bytes, names of one to
// twelve characters, a name whose row is longer than the writer's buffer,
// and names CIF must quote (a prime, a space, a quote, a leading underscore
// or dollar).
TEST(ModelText, EveryAtomNameReadsBackAsWritten) {
  using namespace strandor::model;
  std::vector<std::string> names = {"C1'", "H5''", "O", "N9", "HO2'", "_X", "$Y", "A B", "\"Q", "LONGNAME1", "C12345678901",
                                    std::string(600000, 'N')};
  for (int i = 0; i < 60; ++i) names.push_back(std::to_string(i).insert(0, 1, 'Z'));
  Model model;
  ModelChain chain{"A", Kind::kDna, {}};
  // Two residues holding the same names, so every name is also looked up again.
  for (int r = 0; r < 2; ++r) {
    ModelResidue residue{'C', "DC", {}};
    for (size_t i = 0; i < names.size(); ++i)
      residue.atoms.push_back({names[i], "C", Eigen::Vector3d(r * 5.0, 0.1 * static_cast<double>(i), 0)});
    chain.residues.push_back(residue);
  }
  model.chains.push_back(chain);
  strandor::testing::TempDir dir;
  write_model_file(model, dir / "m.cif", ModelFormat::kMmcif, {"Strandor", "test"});
  gemmi::cif::Document doc = gemmi::cif::read_file((dir / "m.cif").string());
  gemmi::cif::Table atoms = doc.blocks.at(0).find("_atom_site.", {"label_atom_id", "auth_atom_id"});
  ASSERT_EQ(atoms.length(), 2 * names.size());
  for (size_t row = 0; row < atoms.length(); ++row) {
    EXPECT_EQ(gemmi::cif::as_string(atoms[row][0]), names[row % names.size()]) << row;
    EXPECT_EQ(gemmi::cif::as_string(atoms[row][1]), names[row % names.size()]) << row;
  }
}

// The rows of a model of one, two and three chains: numbered 1, 2, 3 ...
// across the chains, each chain's rows after the one before it and in its
// residues' order, whichever thread wrote them.
TEST(ModelText, RowsAreNumberedOnAcrossTheChainsInTheirOrder) {
  using namespace strandor::model;
  for (int chains = 1; chains <= 3; ++chains) {
    Model model;
    std::vector<std::string> want;  // chain, residue number, atom name
    for (int c = 0; c < chains; ++c) {
      ModelChain chain{std::string(1, static_cast<char>('A' + c)), Kind::kDna, {}};
      for (int r = 0; r < 40 + 7 * c; ++r) {
        ModelResidue residue{'G', "DG", {}};
        for (const char* name : {"P", "C1'", "N9", "H8"}) {
          residue.atoms.push_back({name, std::string(1, name[0]), Eigen::Vector3d(c, r, 0.25 * static_cast<double>(want.size()))});
          want.push_back(chain.id + " " + std::to_string(r + 1) + " " + name);
        }
        chain.residues.push_back(residue);
      }
      model.chains.push_back(chain);
    }
    strandor::testing::TempDir dir;
    write_model_file(model, dir / "m.cif", ModelFormat::kMmcif, {"Strandor", "test"});
    gemmi::cif::Document doc = gemmi::cif::read_file((dir / "m.cif").string());
    gemmi::cif::Table atoms =
        doc.blocks.at(0).find("_atom_site.", {"id", "auth_asym_id", "auth_seq_id", "auth_atom_id", "Cartn_z"});
    ASSERT_EQ(atoms.length(), want.size()) << chains;
    for (size_t row = 0; row < atoms.length(); ++row) {
      EXPECT_EQ(atoms[row][0], std::to_string(row + 1)) << chains;
      EXPECT_EQ(atoms[row][1] + " " + atoms[row][2] + " " + gemmi::cif::as_string(atoms[row][3]), want[row]) << chains;
      EXPECT_EQ(std::stod(atoms[row][4]), 0.25 * static_cast<double>(row)) << chains;
    }
  }
}

namespace {

// A DNA chain of the letters, each residue with `atoms` atoms named in turn
// C1', P, H2'' and N1, laid along a line from x = shift (close enough that
// thousands of residues keep to the files' columns).
strandor::model::ModelChain chain_of(const char* id, const std::string& letters, int atoms, double shift) {
  using namespace strandor::model;
  ModelChain chain{id, Kind::kDna, {}};
  for (size_t r = 0; r < letters.size(); ++r) {
    ModelResidue residue{letters[r], std::string("D") + letters[r], {}};
    for (int k = 0; k < atoms; ++k) {
      const char* name = k % 4 == 0 ? "C1'" : k % 4 == 1 ? "P" : k % 4 == 2 ? "H2''" : "N1";
      residue.atoms.push_back({name, std::string(1, name[0]), Eigen::Vector3d(shift + 0.001 * r, 0.5 * k, -0.00125 * r)});
    }
    chain.residues.push_back(residue);
  }
  return chain;
}

}  // namespace

// A file begun while chain B is still incomplete (its part made from chain A
// and the residues), or begun from both chains, is byte for byte the file
// written at once from the complete model, open steps and the element list
// included; a start made
// for another file, or whose chain A has since changed its atoms, is set
// aside; a PDB file has nothing to begin.
TEST(ModelText, AFileBegunBeforeChainBIsCompleteIsTheFileWrittenAtOnce) {
  using namespace strandor::model;
  for (const std::string second : {"TCG", "CGA"}) {  // another entity, and the same one again
    SCOPED_TRACE(second);
    Model complete;
    complete.chains = {chain_of("A", "CGA", 4, 0.0), chain_of("B", second, 4, 10.0)};
    complete.open_steps = {{"B", 2, 3.2219, -1}, {"A", 1, 1.6012, 2.3456}};
    Model begun = complete;  // chain B as handed over: its C1' only, elsewhere
    begun.chains[1] = chain_of("B", second, 1, 20.0);
    begun.open_steps.clear();
    strandor::testing::TempDir dir;
    const Provenance who{"Strandor", "test"};
    write_model_file(complete, dir / "m.cif", ModelFormat::kMmcif, who);
    const std::string at_once = dir.read("m.cif");
    ASSERT_NE(at_once.find("_strandor_open_step"), std::string::npos);
    write_model_file(complete, dir / "m.cif", ModelFormat::kMmcif, who,
                     start_model_file(begun, dir / "m.cif", ModelFormat::kMmcif, who));
    EXPECT_EQ(dir.read("m.cif"), at_once);

    // Both chains begun at once, as a model without a backbone is.
    write_model_file(complete, dir / "m.cif", ModelFormat::kMmcif, who,
                     start_model_file(complete, dir / "m.cif", ModelFormat::kMmcif, who, 2));
    EXPECT_EQ(dir.read("m.cif"), at_once);
    write_model_file(complete, dir / "m.cif", ModelFormat::kMmcif, who,
                     start_model_file(begun, dir / "other.cif", ModelFormat::kMmcif, who));
    EXPECT_EQ(dir.read("m.cif"), at_once);
    Model changed = begun;
    changed.chains[0] = chain_of("A", "CGA", 3, 0.0);
    write_model_file(complete, dir / "m.cif", ModelFormat::kMmcif, who,
                     start_model_file(changed, dir / "m.cif", ModelFormat::kMmcif, who));
    EXPECT_EQ(dir.read("m.cif"), at_once);

    write_model_file(complete, dir / "m.pdb", ModelFormat::kPdb, who);
    const std::string pdb = dir.read("m.pdb");
    write_model_file(complete, dir / "m.pdb", ModelFormat::kPdb, who,
                     start_model_file(begun, dir / "m.pdb", ModelFormat::kPdb, who));
    EXPECT_EQ(dir.read("m.pdb"), pdb);
  }
}

// The model file's text made in memory is the file byte for byte, in both
// formats, with its rows made on one thread or two (and the file too): open steps and two
// entities, a model without atoms, one past the rows written beside the
// first half, and a file whose stem holds a dot. Where the file is refused
// the text is refused too.
TEST(ModelText, TheTextInMemoryIsTheFileByteForByte) {
  using namespace strandor::model;
  Model two;
  two.chains = {chain_of("A", "CGA", 4, 0.0), chain_of("B", "TCG", 4, 10.0)};
  two.open_steps = {{"B", 2, 3.2219, -1}, {"A", 1, 1.6012, 2.3456}};
  Model empty;
  empty.chains = {chain_of("A", "", 0, 0.0), chain_of("B", "", 0, 0.0)};
  Model large;  // more rows than are written beside the first half
  large.chains = {chain_of("A", std::string(5300, 'G'), 20, 0.0), chain_of("B", std::string(5300, 'C'), 20, 5.0)};
  struct Case {
    const char* what;
    const Model* model;
    std::string file;
  };
  const Case cases[] = {
      {"two chains, open steps", &two, "m"},
      {"no atoms", &empty, "m"},
      {"rows streamed", &large, "big"},
      {"a stem with a dot", &two, "run.7"},
  };
  const Provenance who{"Strandor", "test"};
  strandor::testing::TempDir dir;
  for (const Case& c : cases)
    for (const ModelFormatName& format : kModelFormats) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::string(format.name));
      const std::string file = c.file + std::string(format.extensions[0]);
      std::string refused;
      try {
        write_model_file(*c.model, dir / file, format.format, who);
      } catch (const ModelFileError& e) {
        refused = e.what();
      }
      for (bool beside : {false, true}) {
        if (!refused.empty()) {
          EXPECT_THROW(model_file_text(*c.model, format.format, c.file, who, beside), ModelFileError) << refused;
          continue;
        }
        EXPECT_EQ(model_file_text(*c.model, format.format, c.file, who, beside), dir.read(file)) << beside;
      }
      if (refused.empty()) {  // the file written on one thread alone
        const std::string at_once = dir.read(file);
        write_model_file(*c.model, dir / file, format.format, who, {}, nullptr, false);
        EXPECT_EQ(dir.read(file), at_once);
      }
    }
  Model not_finite = two;
  not_finite.chains[1].residues[2].atoms[1].xyz.y() = std::nan("");
  EXPECT_THROW(model_file_text(not_finite, ModelFormat::kMmcif, "m", who), ModelFileError);
}
