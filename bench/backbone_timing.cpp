// Times the backbone builder on a coordinate file the program wrote (bases
// and C1' only): both strands completed into full nucleotides, closed step
// by step. Prints the time per model and the open steps; `one-after-other`
// builds strand II after strand I instead of side by side.
//   backbone_timing allatoms.pdb dna|rna [repeats [one-after-other]]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/backbone.hpp"

using namespace strandor::model;

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The coordinate file: strand I residues 1..N, then strand II N+1..2N, both
// ascending (residue N+1 is strand II's 5' end).
Model read_coordinates(const std::string& path, Kind kind) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::pair<int, ModelAtom>> atoms;
  std::vector<std::pair<int, char>> residues;
  while (std::getline(in, line)) {
    if (line.rfind("ATOM", 0) != 0) continue;
    int number = std::stoi(line.substr(22, 4));
    std::string name = trim(line.substr(12, 4));
    ModelAtom a{name, name.substr(0, 1),
                Eigen::Vector3d(std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                std::stod(line.substr(46, 8)))};
    if (residues.empty() || residues.back().first != number) residues.push_back({number, line[19]});
    atoms.push_back({static_cast<int>(residues.size()) - 1, a});
  }
  Model model;
  model.chains.resize(2);
  model.chains[0].id = "A";
  model.chains[1].id = "B";
  size_t half = residues.size() / 2;
  for (size_t r = 0; r < residues.size(); ++r) {
    ModelChain& c = model.chains[r < half ? 0 : 1];
    c.kind = kind;
    ModelResidue res;
    res.base = residues[r].second;
    res.name = kind == Kind::kDna ? std::string("D") + res.base : std::string(1, res.base);
    c.residues.push_back(res);
  }
  for (auto& [r, a] : atoms) model.chains[r < static_cast<int>(half) ? 0 : 1].residues[r < static_cast<int>(half) ? r : r - half].atoms.push_back(a);
  return model;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: backbone_timing allatoms.pdb dna|rna [repeats [one-after-other]]\n");
    return 2;
  }
  Kind kind = std::string(argv[2]) == "rna" ? Kind::kRna : Kind::kDna;
  int repeats = argc > 3 ? std::stoi(argv[3]) : 1;
  const Strands strands = argc > 4 && std::string(argv[4]) == "one-after-other" ? Strands::kOneAfterOther : Strands::kSideBySide;
  Model source = read_coordinates(argv[1], kind);
  std::vector<OpenStep> open;
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    Model model = source;
    auto t0 = std::chrono::steady_clock::now();
    open = add_backbone(model, strands);
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  size_t steps = source.chains[0].residues.size() + source.chains[1].residues.size() - 2;
  std::printf("%zu steps, %zu open, backbone %.1f ms (best of %d)\n", steps, open.size(), best, repeats);
  for (const OpenStep& s : open) std::printf("open: chain %s step %d O3'-P %.3f\n", s.chain.c_str(), s.step, s.distance);
  return 0;
}
