/*
 * Runs the program on the fitted parameter file and measures the model it builds against the
 * structure. rebuild writes the text into a scratch directory, runs the program there, reads
 * model.cif back and matches atoms by residue position and atom name. The matched atoms go into
 * two sets, bases and full, each superposed as a whole. Open steps are taken from the run's error
 * text, not from the coordinates. The scratch directory must outlive the reading of the model,
 * since its destructor deletes what it holds.
 */
#include "fit/rebuild.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "assembly/coordinate_file.hpp"
#include "driver/parameter_file.hpp"
#include "driver/run.hpp"
#include "files/output_file.hpp"
#include "fit/structure_file.hpp"
#include "fit/superposition.hpp"

namespace strandor::fit {

namespace {

namespace fs = std::filesystem;

// A scratch directory of the run's own, removed with what it holds.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "strandor-fit-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    if (!::mkdtemp(pattern.data()))
      throw InputError("cannot make a scratch directory for the rebuild in " +
                       fs::temp_directory_path().string() + ": " + std::strerror(errno));
    path_ = pattern;
  }
  ~ScratchDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor; the
    // failure is ignored.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Atoms matched between model and structure: entry i of both lists is the same atom, so the two
// must grow together.
struct Matched {
  std::vector<Eigen::Vector3d> model, structure;
  double rmsd() const {
    Coords p(3, static_cast<Eigen::Index>(model.size())), q(3, static_cast<Eigen::Index>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) {
      p.col(static_cast<Eigen::Index>(i)) = model[i];
      q.col(static_cast<Eigen::Index>(i)) = structure[i];
    }
    return superposed_rmsd(p, q);
  }
};

// The message of a run that stopped: its standard error, else the last line
// its console gave (a stop's text), never the banner before it.
std::string why_stopped(const std::string& console, const std::string& errors) {
  std::string text = errors;
  // The console is used only when the error text is blank. Each non-blank line overwrites the one
  // before, which leaves the last.
  if (text.find_first_not_of(" \n") == std::string::npos) {
    std::istringstream in(console);
    for (std::string line; std::getline(in, line);)
      if (line.find_first_not_of(' ') != std::string::npos) text = line;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // With nothing but blanks in both streams the text is empty here, and substr from npos would
  // throw, so it is returned as it is.
  const std::size_t lead = text.find_first_not_of(' ');
  return lead == std::string::npos ? text : text.substr(lead);
}

// A run whose only stop is the legacy coordinate file's: its columns
// (-999.999 to 9999.999) cannot hold a long helix's atoms, which the model
// file, written whole all the same, holds.
bool only_the_coordinate_columns(const std::string& errors, const fs::path& dir) {
  // atoi gives 0 when the text does not start with a number, which rules out other messages. The
  // full message is then rebuilt from the count and must stand at the very start of the errors.
  const int lost = std::atoi(errors.c_str());
  return lost > 0 && errors.rfind(lost_atoms_message(lost), 0) == 0 && fs::exists(dir / "model.cif");
}

// The program's lines "open step: chain A (strand I), residues 9-10, O3'-P
// 17.700 A[, closest contact 1.456 A]" in the structure's residues.
std::vector<RebuiltOpenStep> open_steps_of(const std::string& errors, const StructureInput& input) {
  std::vector<RebuiltOpenStep> steps;
  const int npair = static_cast<int>(input.pairs.size());
  std::istringstream in(errors);
  for (std::string line; std::getline(in, line);) {
    char chain = 0;
    int from = 0, to = 0;
    double distance = 0, contact = -1;
    // The strand is matched but not stored, so it does not count in the result. Four conversions
    // (chain, two residues, distance) make a valid line; the contact is an optional fifth and
    // stays -1 when absent.
    if (std::sscanf(line.c_str(), "open step: chain %c (strand %*[I]), residues %d-%d, O3'-P %lf A, closest contact %lf",
                    &chain, &from, &to, &distance, &contact) < 4)
      continue;
    RebuiltOpenStep s;
    s.strand = chain == 'A' ? 1 : 2;
    // Chain A holds the pairs' first residues in pair order, chain B their
    // second residues from the last pair back.
    s.pair_from = s.strand == 1 ? from : npair + 1 - from;
    // With 12 pairs, residues 9-10 of chain B are pairs 4 and 3: on strand II pair_to is the lower
    // number.
    s.pair_to = s.strand == 1 ? to : npair + 1 - to;
    // The labels below index input.pairs with these numbers, so a line that points outside the
    // list is dropped.
    if (s.pair_from < 1 || s.pair_from > npair || s.pair_to < 1 || s.pair_to > npair) continue;
    auto label = [&](int pair) {
      const ListedPair& p = input.pairs[static_cast<std::size_t>(pair - 1)];
      return input.bases[static_cast<std::size_t>(s.strand == 1 ? p.first : p.second)].label;
    };
    s.from = label(s.pair_from);
    s.to = label(s.pair_to);
    s.distance = distance;
    s.contact = contact;
    steps.push_back(s);
  }
  return steps;
}

}  // namespace

Rebuilt rebuild(const std::string& parameter_file, const StructureInput& input,
                const std::vector<std::string>& kind_words, const std::string& template_path) {
  // Declared first so that it is destroyed on every way out, by return or by exception, after the
  // files in it have been used.
  const ScratchDirectory dir;
  try {
    files::write_whole(files::RunFile{"rebuild's parameter file", (dir.path() / kDefaultParameterFileName).string()},
                       parameter_file);
  } catch (const files::OutputFileError& e) {
    throw InputError(e.what());
  }
  RunOptions run_options;
  // Made absolute from the caller's working directory, because the run is given a different
  // directory.
  run_options.template_path = fs::absolute(template_path).string();
  run_options.directory = dir.path();
  std::vector<std::string> words = {"--model", "model.cif"};
  words.insert(words.end(), kind_words.begin(), kind_words.end());
  std::ostringstream console, errors;
  const int status = run(words, run_options, console, errors);
  // A non-zero status is accepted in one case, when the legacy coordinate columns were the only
  // obstacle and the model file exists.
  if (status != 0 && !only_the_coordinate_columns(errors.str(), dir.path()))
    throw InputError("the rebuild stopped (status " + std::to_string(status) + "): " +
                     why_stopped(console.str(), errors.str()));

  std::vector<FileChain> chains;
  try {
    chains = read_first_model(read_file((dir.path() / "model.cif").string(), "rebuilt model file"), "model.cif");
  } catch (const std::runtime_error& e) {
    throw InputError(std::string("cannot read the rebuilt model: ") + e.what());
  }
  const std::size_t npair = input.pairs.size();
  // The loops below index both chains and their residues up to npair without checking again, so
  // the shape is settled here.
  if (chains.size() != 2 || chains[0].residues.size() != npair || chains[1].residues.size() != npair)
    throw InputError("the rebuilt model does not hold the two strands of " + std::to_string(npair) + " pairs");
  Rebuilt out;
  Matched bases, full;
  for (int strand = 0; strand < 2; ++strand) {
    const FileChain& chain = chains[static_cast<std::size_t>(strand)];
    // The kind is read from the first residue alone: a name starting with D, such as DA, makes the
    // strand DNA, and other names make it RNA.
    out.rna[static_cast<std::size_t>(strand)] = !chain.residues.empty() && chain.residues[0].name[0] != 'D';
    for (std::size_t j = 0; j < npair; ++j) {
      // Chain A: pair j + 1, its first residue; chain B from its 5' end:
      // pair N - j, its second residue.
      const ListedPair& listed = input.pairs[strand == 0 ? j : npair - 1 - j];
      const StructureBase& base = input.bases[static_cast<std::size_t>(strand == 0 ? listed.first : listed.second)];
      for (const FileAtom& a : chain.residues[j].atoms) {
        // Atoms that are not compared, or that the structure lacks, are left out without an error;
        // they only lower the atom counts.
        if (!compared(a.name)) continue;
        for (const FitAtom& b : base.atoms)
          if (b.name == a.name) {
            const Eigen::Vector3d xyz(a.x, a.y, a.z);
            full.model.push_back(xyz);
            full.structure.push_back(b.xyz);
            // full takes each matched atom, bases only those outside the sugar and phosphate, so
            // bases is a subset of full.
            if (!sugar_or_phosphate(a.name)) {
              bases.model.push_back(xyz);
              bases.structure.push_back(b.xyz);
            }
            // The first structure atom with the name is taken, so a model atom is counted at most
            // once.
            break;
          }
      }
    }
  }
  // Fewer than three points cannot fix a rotation, so an RMSD over them would say nothing.
  if (bases.model.size() < 3) throw InputError("the rebuilt model holds too few compared atoms");
  out.bases_rmsd = bases.rmsd();
  out.bases_atoms = static_cast<int>(bases.model.size());
  // The sets differ in size only when a sugar or phosphate atom was matched. Otherwise full_atoms
  // stays 0, which the report shows as a structure without backbone atoms.
  if (full.model.size() > bases.model.size()) {
    out.full_rmsd = full.rmsd();
    out.full_atoms = static_cast<int>(full.model.size());
  }
  out.open_steps = open_steps_of(errors.str(), input);
  return out;
}

}  // namespace strandor::fit
