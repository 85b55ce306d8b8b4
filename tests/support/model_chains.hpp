// Models for the model-path tests: read from PDB-style files (the program's
// coordinate file or a reference), stripped to bases, measured.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "model/model.hpp"
#include "support/run_program.hpp"

namespace strandor::model::testing_support {

inline std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

inline bool is_base_atom(const std::string& name) {
  static const std::array<const char*, 23> backbone{
      "P", "OP1", "OP2", "OP3", "O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'", "O2'",
      "H5'", "H5''", "H4'", "H3'", "H2'", "H2''", "HO2'", "H1'", "HO5'", "HO3'", "HOP3"};
  return std::find(backbone.begin(), backbone.end(), name) == backbone.end();
}

// ATOM records as two chains, each 5' to 3'. With a chain letter in column
// 22 the letters make the chains; without (the program's coordinate file)
// the first half of the residues is strand I and the second strand II, both
// in ascending residue numbers (residue N + 1 is strand II's 5' end).
inline Model read_model_text(const std::string& text, Kind kind) {
  struct Row { char chain; int number; std::string resname, name; Eigen::Vector3d xyz; };
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("ATOM", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
    std::string name = trim(line.substr(12, 4));
    std::replace(name.begin(), name.end(), '*', '\'');
    rows.push_back({line[21], std::stoi(line.substr(22, 4)), trim(line.substr(17, 3)), name,
                    Eigen::Vector3d(std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                    std::stod(line.substr(46, 8)))});
  }
  std::vector<std::pair<char, int>> order;
  for (const Row& r : rows)
    if (order.empty() || order.back() != std::make_pair(r.chain, r.number)) order.push_back({r.chain, r.number});
  Model model;
  model.chains.resize(2);
  model.chains[0].id = "A";
  model.chains[1].id = "B";
  for (auto& c : model.chains) c.kind = kind;
  bool lettered = !rows.empty() && rows[0].chain != ' ';
  std::map<std::pair<char, int>, std::pair<int, int>> where;
  for (size_t i = 0; i < order.size(); ++i) {
    int chain = lettered ? (order[i].first == order[0].first ? 0 : 1) : (i < order.size() / 2 ? 0 : 1);
    where[order[i]] = {chain, static_cast<int>(model.chains[chain].residues.size())};
    model.chains[chain].residues.emplace_back();
  }
  for (const Row& r : rows) {
    auto [c, i] = where[{r.chain, r.number}];
    ModelResidue& res = model.chains[c].residues[i];
    res.base = r.resname.back();
    res.name = kind == Kind::kDna ? std::string("D") + res.base : std::string(1, res.base);
    res.atoms.push_back({r.name, r.name.substr(0, 1), r.xyz});
  }
  return model;
}

inline Model read_model(const std::string& path, Kind kind, int /*unused*/ = 0) {
  return read_model_text(strandor::testing::read_file(path), kind);
}

inline Model bases_only(Model model) {
  for (auto& chain : model.chains)
    for (auto& residue : chain.residues) {
      auto& atoms = residue.atoms;
      atoms.erase(std::remove_if(atoms.begin(), atoms.end(), [](const ModelAtom& a) { return !is_base_atom(a.name); }),
                  atoms.end());
    }
  return model;
}

inline const ModelAtom* find_atom(const ModelResidue& residue, const std::string& name) {
  for (const ModelAtom& a : residue.atoms)
    if (a.name == name) return &a;
  return nullptr;
}

// RMSD after the best rigid superposition of p on q (Kabsch).
inline double superposed_rmsd(const std::vector<Eigen::Vector3d>& p, const std::vector<Eigen::Vector3d>& q) {
  if (p.empty() || p.size() != q.size()) return std::numeric_limits<double>::infinity();
  Eigen::Vector3d cp = Eigen::Vector3d::Zero(), cq = Eigen::Vector3d::Zero();
  for (size_t i = 0; i < p.size(); ++i) {
    cp += p[i];
    cq += q[i];
  }
  cp /= static_cast<double>(p.size());
  cq /= static_cast<double>(q.size());
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  for (size_t i = 0; i < p.size(); ++i) h += (p[i] - cp) * (q[i] - cq).transpose();
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d d = Eigen::Matrix3d::Identity();
  if ((svd.matrixV() * svd.matrixU().transpose()).determinant() < 0) d(2, 2) = -1;
  Eigen::Matrix3d r = svd.matrixV() * d * svd.matrixU().transpose();
  double sum = 0;
  for (size_t i = 0; i < p.size(); ++i) sum += (r * (p[i] - cp) - (q[i] - cq)).squaredNorm();
  return std::sqrt(sum / static_cast<double>(p.size()));
}

struct Contact {
  double distance = std::numeric_limits<double>::max();
  std::string first, second;
};

// The closest pair of heavy atoms of the whole model that are more than
// three bonds apart (bonds: heavy atoms closer than 1.9 A); with
// `backbone_only`, pairs of two base atoms (C1' included) are left out.
inline Contact closest_nonbonded(const Model& model, bool backbone_only = false) {
  struct A { Eigen::Vector3d xyz; std::string label; bool base; };
  std::vector<A> atoms;
  for (const auto& chain : model.chains)
    for (size_t r = 0; r < chain.residues.size(); ++r)
      for (const auto& a : chain.residues[r].atoms)
        if (a.element != "H")
          atoms.push_back({a.xyz, chain.id + std::to_string(r + 1) + ":" + a.name, is_base_atom(a.name)});
  size_t n = atoms.size();
  std::vector<std::vector<int>> adjacency(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if ((atoms[i].xyz - atoms[j].xyz).norm() < 1.9) {
        adjacency[i].push_back(static_cast<int>(j));
        adjacency[j].push_back(static_cast<int>(i));
      }
  Contact best;
  std::vector<int> depth(n, -1);
  for (size_t i = 0; i < n; ++i) {
    std::vector<int> seen{static_cast<int>(i)}, frontier{static_cast<int>(i)};
    depth[i] = 0;
    for (int level = 1; level <= 3; ++level) {
      std::vector<int> next;
      for (int f : frontier)
        for (int g : adjacency[f])
          if (depth[g] < 0) {
            depth[g] = level;
            next.push_back(g);
            seen.push_back(g);
          }
      frontier.swap(next);
    }
    for (size_t j = i + 1; j < n; ++j) {
      if (depth[j] >= 0 || (backbone_only && atoms[i].base && atoms[j].base)) continue;
      double d = (atoms[i].xyz - atoms[j].xyz).norm();
      if (d < best.distance) best = {d, atoms[i].label, atoms[j].label};
    }
    for (int s : seen) depth[s] = -1;
  }
  return best;
}

// A bundled example run by the built program, its coordinate file read back.
inline Model build_example(const std::string& name, Kind kind) {
  strandor::testing::TempDir dir;
  dir.write("DataSet.dat", strandor::testing::real_templates());
  for (const auto& entry : std::filesystem::directory_iterator(strandor::testing::examples_dir() / name))
    if (entry.path().extension() != ".md")
      dir.write(entry.path().filename().string(), strandor::testing::read_file(entry.path()));
  strandor::testing::ProgramRun run = strandor::testing::run_program(dir.path(), {});
  if (run.status != 0 || !dir.exists("allatoms.pdb")) return {};
  return read_model_text(dir.read("allatoms.pdb"), kind);
}


// A model built by the program from a direct-mode parameter file.
inline Model build_direct(const std::string& parameters, Kind kind) {
  strandor::testing::TempDir dir;
  dir.write("DataSet.dat", strandor::testing::real_templates());
  dir.write("parameter.loc", parameters);
  strandor::testing::ProgramRun run = strandor::testing::run_program(dir.path(), {});
  if (run.status != 0 || !dir.exists("allatoms.pdb")) return {};
  return read_model_text(dir.read("allatoms.pdb"), kind);
}

struct PairRecord {
  char first, second, edge1, edge2, orientation;  // orientation 'C' cis, 'T' trans
  std::array<double, 6> step;                      // tilt roll twist shift slide rise
  std::array<double, 6> pair;                      // buckle opening propeller stagger shear stretch
};

inline std::string direct_parameters(const std::vector<PairRecord>& records) {
  std::string text = std::to_string(records.size()) + " 0 1\n";
  for (const PairRecord& r : records) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%c %c %c %c%c  %8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f\n",
                  r.first, r.second, r.edge1, r.edge2, r.orientation, r.step[0], r.step[1], r.step[2], r.step[3],
                  r.step[4], r.step[5], r.pair[0], r.pair[1], r.pair[2], r.pair[3], r.pair[4], r.pair[5]);
    text += buf;
  }
  return text;
}

// Realistic duplexes: Watson-Crick pairs and steps sampled around B-DNA or
// A-RNA values with the spread seen in crystal structures (about 5 degrees
// in the angles, 0.2-0.5 A in the displacements).
enum class Form { kB, kA };

inline std::vector<PairRecord> sampled_duplex(Form form, int pairs, std::mt19937& rng) {
  std::normal_distribution<double> unit(0.0, 1.0);
  auto around = [&](double centre, double spread) { return centre + spread * unit(rng); };
  const char* letters = form == Form::kB ? "ACGT" : "ACGU";
  std::vector<PairRecord> records;
  for (int i = 0; i < pairs; ++i) {
    char first = letters[rng() % 4];
    char second = first == 'A' ? (form == Form::kB ? 'T' : 'U') : first == 'G' ? 'C' : first == 'C' ? 'G' : 'A';
    PairRecord r{first, second, 'W', 'W', 'C', {}, {}};
    if (form == Form::kB)
      r.step = {around(0, 3), around(0.4, 5), around(36, 5), around(0, 0.4), around(-1.1, 0.4), around(3.38, 0.2)};
    else
      r.step = {around(0, 3), around(8.8, 4), around(31.5, 4), around(0, 0.4), around(-2.75, 0.4), around(3.7, 0.2)};
    r.pair = {around(0, 5), around(0, 3), around(-10, 5), around(0, 0.2), around(0, 0.2), around(2.86, 0.1)};
    records.push_back(r);
  }
  return records;
}

// One pair of each Leontis-Westhof family in the middle of a seven-pair
// A-RNA duplex of Watson-Crick pairs (the arna example's steps).
struct FamilyCase {
  const char* name;
  PairRecord record;
};

inline std::vector<FamilyCase> family_cases() {
  const std::array<double, 6> step{-0.01, 8.80, 31.54, 0.00, -2.75, 3.70};
  const std::array<double, 6> wc{-0.47, 0.68, -1.56, 0.02, -0.06, 2.86};
  auto pair = [&](char a, char b, char e1, char e2, char o) { return PairRecord{a, b, e1, e2, o, step, wc}; };
  return {{"cWW", pair('G', 'U', 'W', 'W', 'C')}, {"tWW", pair('U', 'A', 'W', 'W', 'T')},
          {"cWH", pair('U', 'A', 'W', 'H', 'C')}, {"tWH", pair('U', 'A', 'W', 'H', 'T')},
          {"cWS", pair('A', 'C', 'W', 'S', 'C')}, {"tWS", pair('A', 'G', 'W', 'S', 'T')},
          {"cHH", pair('A', 'A', 'H', 'H', 'C')}, {"tHH", pair('A', 'A', 'H', 'H', 'T')},
          {"cHS", pair('A', 'G', 'H', 'S', 'C')}, {"tHS", pair('A', 'G', 'H', 'S', 'T')},
          {"cSS", pair('A', 'C', 'S', 'S', 'C')}, {"tSS", pair('A', 'G', 'S', 'S', 'T')}};
}

// The same twelve pairs, each placed as a pair of its family stands rather
// than at Watson-Crick values: planar (buckle, propeller and stagger 0), at
// the opening, shear and stretch that give the most hydrogen bonds between
// the two named edges (donor and acceptor 2.7-3.3 A apart, nearest 2.9 A),
// then the smallest opening, where no other heavy atoms of the two bases
// come within 3.2 A, no base hydrogen within 1.8 A of a partner's N or O,
// 2.5 A of its C or 2.0 A of its hydrogens, each C1' stays 3.5 A clear of
// the partner base and the two C1' 5.5 A apart (room for the sugars); cSS,
// whose A and C have no donor on the sugar edge, at the edges' closest
// approach. Found on a grid: opening every 5 degrees within 60, shear
// within 9 A and stretch from -4 to 8 A every 0.25 A. Where a crystal pair
// of the family was fitted (the noncanonical example, from 430D) the grid
// comes near it (docs/backbone.md compares them).
inline std::vector<FamilyCase> placed_family_cases() {
  std::vector<FamilyCase> cases = family_cases();
  // opening, shear, stretch of each, in the order of family_cases()
  const std::array<std::array<double, 3>, 12> placed{{{5, -1.75, 3.00}, {0, 0.00, 3.00}, {-5, 0.00, 3.00},
                                                      {-5, -0.25, 3.00}, {-15, 1.00, 3.50}, {20, 5.00, 2.75},
                                                      {5, 2.75, 2.75}, {0, 2.25, 2.75}, {0, 4.50, 3.50},
                                                      {15, 5.50, 3.00}, {-35, -3.25, 4.50}, {0, 7.50, 3.50}}};
  for (std::size_t i = 0; i < cases.size(); ++i)
    cases[i].record.pair = {0, placed[i][0], 0, 0, placed[i][1], placed[i][2]};
  return cases;
}

inline std::vector<PairRecord> family_duplex(const PairRecord& family) {
  const std::array<double, 6> step{-0.01, 8.80, 31.54, 0.00, -2.75, 3.70};
  const std::array<double, 6> wc{-0.47, 0.68, -1.56, 0.02, -0.06, 2.86};
  std::vector<PairRecord> records;
  const char* firsts = "CGCxGCG";
  for (int i = 0; i < 7; ++i) {
    char f = firsts[i];
    records.push_back(f == 'x' ? family : PairRecord{f, f == 'C' ? 'G' : 'C', 'W', 'W', 'C', step, wc});
  }
  return records;
}

}  // namespace strandor::model::testing_support
