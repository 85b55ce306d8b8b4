/*
 * Computes pair and step parameters from fitted base frames, in passes whose order matters. The
 * first analyse() fits the residues and hands over to the second, which reads the pairs, decides
 * on the Z-form once for the whole structure, and only then relates the two bases of each pair.
 * Steps come last because they relate the pair frames found just before. Analysis::table() copies
 * the result into file rows.
 */
#include "standard/analysis.hpp"

namespace strandor::standard {

namespace {

// Z-form test over the read base frames (base II already turned over).
bool left_handed(const std::vector<AnalysedPair>& pairs, const std::vector<bool>& helix_breaks) {
  const std::size_t n = pairs.size();
  if (n < 2) return false;
  auto broken = [&](std::size_t j) { return j < helix_breaks.size() && helix_breaks[j]; };
  int backwards = 0, bases = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (broken(j)) continue;
    // Counted before the Watson-Crick test, so one unbroken pair that fails it rules out the
    // Z-form: with 10 unbroken pairs bases is 20, but backwards then reaches at most 18.
    bases += 2;
    const AnalysedPair& p = pairs[j];
    const bool wc_like = !p.same_way && p.frame1.x().dot(p.frame2.x()) > 0.0 && p.frame1.y().dot(p.frame2.y()) > 0.0;
    if (!wc_like) continue;
    const std::size_t from = j + 1 < n ? j : j - 1;
    for (int strand = 0; strand < 2; ++strand) {
      const Frame& here = strand == 0 ? pairs[j].frame1 : pairs[j].frame2;
      const Frame& a = strand == 0 ? pairs[from].frame1 : pairs[from].frame2;
      const Frame& b = strand == 0 ? pairs[from + 1].frame1 : pairs[from + 1].frame2;
      if ((b.o - a.o).dot(here.z()) < 0.0) ++backwards;
    }
  }
  // The first test matters when every pair is broken and both counts are 0.
  return backwards > 0 && backwards == bases;
}

}  // namespace

ParameterTable Analysis::table(ParameterKind kind) const {
  ParameterTable out;
  out.kind = kind;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    ParameterRow row;
    row.base1 = pairs[i].base1.letter;
    row.base2 = pairs[i].base2.letter;
    row.same_way = pairs[i].same_way;
    row.pair = pairs[i].p;
    // steps[i - 1] leads into pair i, so the first row has no step and keeps its default.
    if (i > 0) row.step = kind == ParameterKind::kStep ? steps[i - 1].step.p : steps[i - 1].helical.p;
    out.rows.push_back(row);
  }
  return out;
}

Analysis analyse(std::span<const PairInput> pairs, const ResidueNames& names, const AnalysisOptions& options) {
  std::vector<std::pair<BaseFit, BaseFit>> bases;
  std::vector<bool> breaks;
  for (const PairInput& p : pairs) {
    bases.emplace_back(fit_base(p.base1, names), fit_base(p.base2, names));
    breaks.push_back(p.helix_break);
  }
  return analyse(bases, breaks, options);
}

Analysis analyse(std::span<const std::pair<BaseFit, BaseFit>> bases, const std::vector<bool>& helix_breaks,
                 const AnalysisOptions& options) {
  Analysis out;
  for (const auto& [base1, base2] : bases) {
    AnalysedPair p;
    p.base1 = base1;
    p.base2 = base2;
    p.same_way = base1.frame.z().dot(base2.frame.z()) >= 0.0;
    p.frame1 = base1.frame;
    // For a '-' pair this brings the two normals within 90 degrees of each other: beside z_I = (0,
    // 0, 1), z_II = (0, 0, -1) is read as (0, 0, 1).
    p.frame2 = p.same_way ? base2.frame : turned_over(base2.frame);
    out.pairs.push_back(p);
  }
  out.z_form = options.z_form_test && left_handed(out.pairs, helix_breaks);
  for (AnalysedPair& p : out.pairs) {
    if (out.z_form) {
      p.frame1 = x_and_z_negated(p.frame1);
      p.frame2 = x_and_z_negated(p.frame2);
    }
    const Relation r = relate(p.frame2, p.frame1);
    p.p = r.p;
    p.frame = r.middle;
  }
  // Written as i + 1 < size because size() - 1 would wrap round for an empty list.
  for (std::size_t i = 0; i + 1 < out.pairs.size(); ++i) {
    const Frame& a = out.pairs[i].frame;
    const Frame& b = out.pairs[i + 1].frame;
    const StepFrames f = options.z_adjust ? adjusted_for_z(a, b) : StepFrames{a, b};
    out.steps.push_back({relate(f.first, f.second), relate_helical(f.first, f.second)});
  }
  return out;
}

}  // namespace strandor::standard
