// The whole model measured: the fitted parameter file run by the program
// itself on its model path (`--model`, which has none of the legacy files'
// limits on the pairs and atoms a model holds), the full model with its
// backbone superposed as a whole on the structure.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fit/structure.hpp"

namespace strandor::fit {

// A step of a rebuilt strand whose backbone link is left open, in the
// structure's residues.
struct RebuiltOpenStep {
  int strand = 1;          // 1 strand I, 2 strand II
  std::string from, to;    // residue labels, 5' then 3'
  int pair_from = 0, pair_to = 0;  // their pairs (1-based)
  double distance = 0;     // the O3'-P distance left
  double contact = -1;     // the contact that leaves it open (-1: none)
};

struct Rebuilt {
  // The bases and C1' (the atoms the fit compares), superposed as a whole.
  double bases_rmsd = 0;
  int bases_atoms = 0;
  // Every heavy atom of the full model that the structure has too, the
  // backbone with the bases (0 atoms: the structure has no backbone atoms).
  double full_rmsd = 0;
  int full_atoms = 0;
  std::vector<RebuiltOpenStep> open_steps;
  std::array<bool, 2> rna{};  // each strand as built: RNA, else DNA
};

// The run of the program (`strandor parameter.loc --model model.cif`, with
// `kind_words`, e.g. {"--kind", "rna"}) in a scratch directory of its own,
// and its model measured against the structure's pairs. Throws InputError
// when the run stops or its files cannot be written, saying why.
Rebuilt rebuild(const std::string& parameter_file, const StructureInput& input,
                const std::vector<std::string>& kind_words, const std::string& template_path);

}  // namespace strandor::fit
