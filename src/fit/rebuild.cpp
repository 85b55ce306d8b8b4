#include "fit/rebuild.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assembly/file_names.hpp"
#include "driver/parameter_file.hpp"
#include "driver/run.hpp"
#include "fit/superposition.hpp"

namespace strandor::fit {

double rebuild_rmsd(const std::string& parameter_file, const StructureInput& input,
                    const std::vector<PairFit>& pairs, const std::string& template_path, int* atoms) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "strandor-fit-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw InputError("cannot make a scratch directory for the rebuild");
  const fs::path dir = pattern;
  struct Cleanup {
    fs::path d;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(d, ec);
    }
  } cleanup{dir};
  {
    std::ofstream out(dir / kDefaultParameterFileName);
    out << parameter_file;
    if (!out) throw InputError("cannot write the rebuild's parameter file");
  }
  RunOptions run_options;
  run_options.template_path = fs::absolute(template_path).string();
  run_options.directory = dir;
  std::ostringstream console, errors;
  const int status = run({}, run_options, console, errors);
  if (status != 0)
    throw InputError("the rebuild stopped (status " + std::to_string(status) + "): " + errors.str() +
                     console.str().substr(console.str().size() > 300 ? console.str().size() - 300 : 0));
  std::ifstream in(dir / kCoordinateFileName);
  const int npair = static_cast<int>(pairs.size());
  std::vector<Eigen::Vector3d> p, q;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, "ATOM") != 0 || line.size() < 54) continue;
    std::string name = line.substr(13, 4);
    name.erase(name.find_last_not_of(' ') + 1);
    name.erase(0, name.find_first_not_of(' '));
    if (!compared(name)) continue;
    const int residue = std::atoi(line.substr(22, 4).c_str());
    if (residue < 1 || residue > 2 * npair) continue;
    const bool strand1 = residue <= npair;
    const int k = strand1 ? residue - 1 : 2 * npair - residue;
    const ListedPair& listed = input.pairs[static_cast<std::size_t>(k)];
    const bool first_listed = strand1 != pairs[static_cast<std::size_t>(k)].swapped;
    const StructureBase& base = input.bases[static_cast<std::size_t>(first_listed ? listed.first : listed.second)];
    for (const FitAtom& a : base.atoms)
      if (a.name == name) {
        p.emplace_back(std::strtod(line.substr(30, 8).c_str(), nullptr), std::strtod(line.substr(38, 8).c_str(), nullptr),
                       std::strtod(line.substr(46, 8).c_str(), nullptr));
        q.push_back(a.xyz);
      }
  }
  Coords pm(3, static_cast<Eigen::Index>(p.size())), qm(3, static_cast<Eigen::Index>(q.size()));
  for (std::size_t i = 0; i < p.size(); ++i) {
    pm.col(static_cast<Eigen::Index>(i)) = p[i];
    qm.col(static_cast<Eigen::Index>(i)) = q[i];
  }
  if (atoms) *atoms = static_cast<int>(p.size());
  if (p.size() < 3) throw InputError("the rebuilt model holds too few compared atoms");
  return superposed_rmsd(pm, qm);
}

}  // namespace strandor::fit
