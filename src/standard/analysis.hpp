// A structure's pairs and steps in the standard reference frame: each base's
// frame fitted, each pair's parameters and frame, each step's parameters and
// local helical parameters, and the parameter file of them.
//
// The pairs are given in order along strand I, each as (base I, base II).
// After every pair is read (base II turned over when the normals are
// opposed), a left-handed Z-form structure is recognised: a pair is
// Watson-Crick-like when it is a '-' pair with x_I . x_II > 0 and
// y_I . y_II > 0; for each strand and each pair j without a helix break,
// a Watson-Crick-like pair counts when (o_{j+1} - o_j) . z_j < 0 (base
// origins and normals of that strand; the last pair takes the difference
// before it). When the count is not zero and equals the number of bases of
// both strands in unbroken pairs, x and z of every base frame are negated.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "standard/base_frame.hpp"
#include "standard/parameter_file.hpp"
#include "standard/parameters.hpp"

namespace strandor::standard {

struct AnalysisOptions {
  // The B-Z junction and Z-step adjustments of every step's frames.
  bool z_adjust = true;
  // The Z-form test over the whole structure.
  bool z_form_test = true;
};

struct PairInput {
  Residue base1, base2;
  // The pair is left out of the Z-form test (a pair list's helix break).
  bool helix_break = false;
};

struct AnalysedPair {
  BaseFit base1, base2;  // as fitted
  // Base frames as the parameters read them: base II turned over for a '-'
  // pair, and both with x and z negated in a Z-form structure.
  Frame frame1, frame2;
  bool same_way = false;  // '+'
  Six p{};                // shear, stretch, stagger, buckle, propeller, opening
  Frame frame;            // the pair frame
  std::string name() const { return {base1.letter, same_way ? '+' : '-', base2.letter}; }
};

struct AnalysedStep {
  Relation step;     // shift ... twist and the middle step frame
  Relation helical;  // x-displacement ... helical twist and the middle helical frame
};

struct Analysis {
  std::vector<AnalysedPair> pairs;
  std::vector<AnalysedStep> steps;  // step i: pair i to pair i+1
  bool z_form = false;
  // The parameter file's rows (row 1's step columns zero), and its text.
  ParameterTable table(ParameterKind kind = ParameterKind::kStep) const;
  std::string parameter_file(ParameterKind kind = ParameterKind::kStep, int decimals = 2) const {
    return write_parameter_file(table(kind), decimals);
  }
};

// Fits every base (letters by `names`) and analyses the pairs. Throws
// AnalysisError for a residue that cannot be fitted.
Analysis analyse(std::span<const PairInput> pairs, const ResidueNames& names, const AnalysisOptions& options = {});

// The same from fitted bases; `helix_breaks` is empty or one flag a pair.
Analysis analyse(std::span<const std::pair<BaseFit, BaseFit>> bases, const std::vector<bool>& helix_breaks,
                 const AnalysisOptions& options = {});

}  // namespace strandor::standard
