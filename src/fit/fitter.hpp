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
// rebuilt by a run of the program, with its backbone and each strand of the
// structure's kind (fit/rebuild.hpp).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "basepair/base_pair.hpp"
#include "geometry/step_to_helical.hpp"
#include "fit/rebuild.hpp"
#include "fit/structure.hpp"

namespace strandor::fit {

struct FitOptions {
  std::string template_path;  // the template data file
  int nyopt = 1;              // reference atoms of the pair frame: 1 C1', 0 C8/C6
  bool rebuild = true;        // measure the whole model by a run of the program
};

struct PairFit {
  PairLetters letters;          // as written: b1, the listed pair's first residue, on strand I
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

// The pairs' RMSD above their floor beyond which a fit is not of pairs as
// they are (angstrom): the report and standard error warn of it.
inline constexpr double kPairsBeyondFloor = 0.1;

struct FitResult {
  std::vector<PairFit> pairs;
  std::vector<StepFit> steps;  // one per pair; the last one moves the whole model only
  double floor = 0;            // every base superposed alone, over all compared atoms
  double pairs_rmsd = 0;       // every pair superposed alone
  double model_rmsd = -1;      // the rebuilt model's bases superposed as a whole (-1: not rebuilt)
  int model_atoms = 0;
  std::optional<Rebuilt> rebuilt;  // the full model rebuilt
  std::array<bool, 2> rna{};   // each strand of the structure (most of its residues): RNA, else DNA
  std::string kind;            // the --kind value that builds the strands so ("": none does)
  std::string parameter_file;
};

// Throws InputError for input it cannot take (a residue without the atoms
// its template compares, a template file that cannot be read, a rebuild
// that stops).
FitResult fit_structure(const StructureInput& input, const FitOptions& options);

// The --kind value with which the program builds strands of these kinds
// and letters ("dna" where both are DNA, "rna" where both are RNA and
// neither holds a T, else "auto" where its rule gives them: a strand with a
// U and no T is RNA, one with a T DNA, one with neither its partner's
// kind), or "" where none does.
std::string kind_for(const std::array<bool, 2>& rna, const std::string& strand1, const std::string& strand2);

}  // namespace strandor::fit
