// Writes full-nucleotide models as PDB files for the simulation-engine check
// (openmm_check.py): the three bundled examples, a sampled B-like and A-like
// duplex, and each Leontis-Westhof family inside an A-RNA duplex (at
// Watson-Crick pair values, and placed by its hydrogen bonds).
//   write_models DIRECTORY [examples|sampled|families]   (default: all three sets)
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>

#include "model/backbone.hpp"
#include "model/components.hpp"
#include "model/model_file.hpp"
#include "support/model_chains.hpp"

using namespace strandor::model;
using namespace strandor::model::testing_support;

namespace {

// The model as the program writes its model files.
void write_pdb(Model& model, const std::string& path) {
  for (ModelChain& chain : model.chains)
    for (ModelResidue& residue : chain.residues) order_atoms(residue);
  write_model_file(model, path, ModelFormat::kPdb, {"Strandor", "test"});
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
    for (const auto& [prefix, cases] : {std::pair{"family-", family_cases()}, std::pair{"placed-", placed_family_cases()}})
      for (const FamilyCase& c : cases)
        emit(build_direct(direct_parameters(family_duplex(c.record)), Kind::kRna), dir, prefix + std::string(c.name));
  return 0;
}
