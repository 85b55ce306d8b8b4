// The fitter: the direct-mode parameters that make the program rebuild a
// structure, found with the program's own pair builder and step arithmetic.
//
// First each pair alone (fit/pair_fit.hpp): its six pair parameters (and,
// unless the pair list gives it, its family: base order, edges, cis or
// trans) by least squares over the base heavy atoms and C1' after
// superposition. Then the steps in order (fit/step_fit.hpp): each so that the
// next pair, placed from the model's own pair as built so far, lands on the
// structure's pair, so errors never add up along the chain. Every RMSD is
// measured on the values as written (four decimals), and the whole model is
// rebuilt by a run of the program (fit/rebuild.hpp).
#pragma once

#include <string>
#include <vector>

#include "basepair/base_pair.hpp"
#include "geometry/step_to_helical.hpp"
#include "fit/structure.hpp"

namespace strandor::fit {

struct FitOptions {
  std::string template_path;  // the template data file
  int nyopt = 1;              // reference atoms of the pair frame: 1 C1', 0 C8/C6
  bool rebuild = true;        // measure the whole model by a run of the program
};

struct PairFit {
  PairLetters letters;          // as written: b1 is the base on strand I
  bool swapped = false;         // strand I holds the listed pair's second residue
  PairParameters written;       // the values as the parameter file holds them
  double rmsd = 0;              // the pair built alone, superposed on the structure's
  double floor = 0;             // each base's template superposed alone
  int atoms = 0;                // compared atoms of the pair
  std::string runner_up;        // the next best family ("" when the list gave it)
  double margin = 0;            // its RMSD less this one's
};

struct StepFit {
  StepParameters written;  // record k's step: from pair k to pair k + 1
  double rmsd = 0;         // pair k + 1 placed from the model's pair k
};

struct FitResult {
  std::vector<PairFit> pairs;
  std::vector<StepFit> steps;  // one per pair; the last one moves the whole model only
  double floor = 0;            // every base superposed alone, over all compared atoms
  double pairs_rmsd = 0;       // every pair superposed alone
  double model_rmsd = -1;      // the rebuilt model superposed as a whole (-1: not rebuilt)
  int model_atoms = 0;
  std::string parameter_file;
};

// Throws InputError for input it cannot take (a residue without the atoms
// its template compares, a template file that cannot be read, more pairs
// than a parameter file holds).
FitResult fit_structure(const StructureInput& input, const FitOptions& options);

}  // namespace strandor::fit
