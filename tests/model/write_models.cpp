// Writes full-nucleotide models as PDB files for the simulation-engine check
// (openmm_check.py): the three bundled examples, a sampled B-like and A-like
// duplex, and each Leontis-Westhof family inside an A-RNA duplex.
//   write_models DIRECTORY [examples|sampled|families]   (default: all three sets)
#define GEMMI_WRITE_IMPLEMENTATION
#define USE_STD_SNPRINTF  // Debian's gemmi lacks its bundled formatter; the standard one serves a test
// The standard formatter trips a truncation warning inside gemmi's PDB writer.
#pragma GCC diagnostic ignored "-Wformat-truncation"
#include <gemmi/model.hpp>
#include <gemmi/polyheur.hpp>
#include <gemmi/to_pdb.hpp>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "model/backbone.hpp"
#include "support/model_chains.hpp"

using namespace strandor::model;
using namespace strandor::model::testing_support;

namespace {

void write_pdb(const Model& model, const std::string& path) {
  gemmi::Structure st;
  st.name = "strandor";
  st.models.emplace_back("1");
  int serial = 1;
  for (const ModelChain& chain : model.chains) {
    gemmi::Chain& gc = st.models[0].chains.emplace_back(chain.id);
    for (const ModelResidue& residue : chain.residues) {
      gemmi::ResidueId id;
      id.seqid = gemmi::SeqId(serial++, ' ');
      id.name = residue.name;
      gemmi::Residue& gr = gc.residues.emplace_back(id);
      gr.entity_type = gemmi::EntityType::Polymer;
      gr.het_flag = 'A';
      for (const ModelAtom& a : residue.atoms) {
        gemmi::Atom& ga = gr.atoms.emplace_back();
        ga.name = a.name;
        ga.element = gemmi::Element(a.element);
        ga.pos = gemmi::Position(a.xyz.x(), a.xyz.y(), a.xyz.z());
        ga.occ = 1.0f;
        ga.b_iso = 0.0f;
      }
    }
  }
  gemmi::setup_entities(st);
  std::ofstream out(path);
  for (const OpenStep& s : model.open_steps)
    out << "REMARK   open step: chain " << s.chain << " step " << s.step << " O3'-P " << s.distance << "\n";
  gemmi::write_pdb(st, out);
}

void emit(Model model, const std::string& dir, const std::string& name) {
  if (model.chains.size() != 2) {
    std::fprintf(stderr, "%s: the program built no model\n", name.c_str());
    return;
  }
  std::vector<OpenStep> open = add_backbone(model);
  write_pdb(model, dir + "/" + name + ".pdb");
  std::printf("%s.pdb: %zu open steps\n", name.c_str(), open.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: write_models DIRECTORY [examples|sampled|families]\n");
    return 2;
  }
  std::string dir = argv[1], set = argc == 3 ? argv[2] : "";
  if (set.empty() || set == "examples") {
    emit(build_example("bdna", Kind::kDna), dir, "bdna");
    emit(build_example("arna", Kind::kRna), dir, "arna");
    emit(build_example("noncanonical", Kind::kRna), dir, "noncanonical");
  }
  if (set.empty() || set == "sampled") {
    std::mt19937 rng(20261220);
    emit(build_direct(direct_parameters(sampled_duplex(Form::kB, 10, rng)), Kind::kDna), dir, "sampled-b");
    emit(build_direct(direct_parameters(sampled_duplex(Form::kA, 10, rng)), Kind::kRna), dir, "sampled-a");
  }
  if (set.empty() || set == "families")
    for (const FamilyCase& c : family_cases())
      emit(build_direct(direct_parameters(family_duplex(c.record)), Kind::kRna), dir, std::string("family-") + c.name);
  return 0;
}
