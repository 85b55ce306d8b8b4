/*
 * Formats a finished fit as plain text. report_text goes from single pairs to steps, then to the
 * totals and the whole model, and ends with a shell command that repeats the rebuild. Index k
 * reads both r.pairs and input.pairs, so the two must be in the same order. The whole-model lines
 * appear only when r.rebuilt is set. warnings builds its lines separately, so they can be had
 * without the report.
 */
#include "fit/report.hpp"

#include <cstdio>
#include <sstream>

#include "fit/parameter_text.hpp"

namespace strandor::fit {

namespace {

const char* kind_name(bool rna) { return rna ? "RNA" : "DNA"; }

// A word as a shell reads it back: quoted where it holds anything but
// letters, digits and . _ - / + : , =.
std::string shell_word(const std::string& w) {
  // An empty word fails this test on purpose: it must come out as '' or the shell would drop it.
  if (!w.empty() && w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/+:,=") ==
                        std::string::npos)
    return w;
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting opened again: it's becomes 'it'\''s'.
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string warnings(const FitResult& r, const StructureInput& input) {
  std::string text;
  for (const std::string& w : input.warnings) text += "warning: " + w + "\n";
  // The test is on the excess over the floor, not on the RMSD itself, since the floor is what
  // remains even with each base superposed alone.
  if (r.pairs_rmsd - r.floor > kPairsBeyondFloor) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "warning: the pairs fit %.4f A above their floor, more than %.1f A: the residues may not be "
                  "paired as the fit describes them\n",
                  r.pairs_rmsd - r.floor, kPairsBeyondFloor);
    text += line;
  }
  return text;
}

std::string report_text(const FitResult& r, const StructureInput& input, const std::string& parameter_file) {
  std::ostringstream out;
  char line[256];
  out << "pair  residues (strand I, II)   family    atoms  floor    fit      runner-up (margin)\n";
  for (std::size_t k = 0; k < r.pairs.size(); ++k) {
    const PairFit& p = r.pairs[k];
    const ListedPair& s = input.pairs[k];
    const std::string& a = input.bases[static_cast<std::size_t>(s.first)].label;
    const std::string& b = input.bases[static_cast<std::size_t>(s.second)].label;
    std::snprintf(line, sizeof line, "%4zu  %-11s %-11s  %s  %5d  %.4f   %.4f", k + 1, a.c_str(), b.c_str(),
                  family_label(p.letters).c_str(), p.atoms, p.floor, p.rmsd);
    out << line;
    // Without a runner-up the row ends after the fit column.
    if (!p.runner_up.empty()) {
      std::snprintf(line, sizeof line, "   %s (%+.4f)", p.runner_up.c_str(), p.margin);
      out << line;
    }
    out << "\n";
  }
  out << "step  pairs        placed RMSD\n";
  // A step joins pairs k + 1 and k + 2, so N pairs give N - 1 rows. Writing the bound as k + 1 <
  // size also keeps an empty list from wrapping the unsigned size.
  for (std::size_t k = 0; k + 1 < r.pairs.size(); ++k) {
    std::snprintf(line, sizeof line, "%4zu  %4zu-%-4zu    %.4f\n", k + 1, k + 1, k + 2, r.steps[k].rmsd);
    out << line;
  }
  std::snprintf(line, sizeof line, "floor (every base superposed alone): %.4f A\n", r.floor);
  out << line;
  std::snprintf(line, sizeof line, "pairs (every pair superposed alone):  %.4f A\n", r.pairs_rmsd);
  out << line;
  out << warnings(r, input);
  if (r.rebuilt) {
    const Rebuilt& m = *r.rebuilt;
    std::snprintf(line, sizeof line, "whole model, rebuilt by the program:  %.4f A over %d atoms\n", m.bases_rmsd,
                  m.bases_atoms);
    out << line;
    if (m.full_atoms > 0) {
      std::snprintf(line, sizeof line, "full model, with its backbone:        %.4f A over %d atoms\n", m.full_rmsd,
                    m.full_atoms);
      out << line;
    } else {
      out << "full model, with its backbone:        the structure has no backbone atoms to compare\n";
    }
    if (m.open_steps.empty()) out << "open steps of the full model: none\n";
    for (const RebuiltOpenStep& s : m.open_steps) {
      std::snprintf(line, sizeof line, "open step: strand %s, %s-%s (pairs %d-%d), O3'-P %.3f A",
                    s.strand == 1 ? "I" : "II", s.from.c_str(), s.to.c_str(), s.pair_from, s.pair_to, s.distance);
      out << line;
      // A negative contact means none was reported, so only the distance is printed.
      if (s.contact >= 0) {
        std::snprintf(line, sizeof line, ", closest contact %.3f A", s.contact);
        out << line;
      }
      out << "\n";
    }
  }
  out << "kinds: strand I " << kind_name(r.rna[0]) << ", strand II " << kind_name(r.rna[1]);
  // An empty kind means no single --kind gives these two strands. The command below then uses
  // auto, and the strands that auto really built are shown here for comparison.
  if (r.kind.empty()) {
    out << " (no --kind builds them so";
    if (r.rebuilt)
      out << "; rebuilt with --kind auto: strand I " << kind_name(r.rebuilt->rna[0]) << ", strand II "
          << kind_name(r.rebuilt->rna[1]);
    out << ")\n";
  } else {
    out << "\n";
  }
  // With no file name the command carries a placeholder word for the user to replace; a real name
  // is quoted for the shell.
  out << "rebuild: strandor " << (parameter_file.empty() ? "PARAMETER-FILE" : shell_word(parameter_file))
      << " --model MODEL-FILE --kind " << (r.kind.empty() ? "auto" : r.kind) << "\n";
  return out.str();
}

}  // namespace strandor::fit
