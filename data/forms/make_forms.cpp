// make_forms: writes src/forms/tables.cpp, the measured numbers of the fibre
// forms and of the named pair types.
//
//   make_forms FORMS_DIR PAIRS_DIR OUTPUT
//
// FORMS_DIR holds the fibre repeat units (one nucleotide of strand I each:
// bdna-A C G T.pdb, adna-A C G T.pdb, arna-A.pdb, and arna-U-strand2.pdb,
// a nucleotide of strand II) and fiber-arna-12-base.pdb; PAIRS_DIR the
// exemplar pairs (pairs.cif, one chain an exemplar, and the table
// pairs.tsv). docs/forms.md describes the method; in short:
//
// Forms. A fibre is one nucleotide repeated by a screw: the nucleotide 3' of
// one at level k sits at level k + 1, turned by -twist about the helix axis
// z and moved by -rise along it. Strand II is the image of strand I under
// the dyad (x, y, z) -> (x, -y, -z). The pair with X on strand I is X's unit
// and the dyad image of its partner's unit, at level 0; a step XY is that
// pair and the pair with Y on strand I at level 1. Both are analysed in the
// standard reference frame by the library (standard/analysis.hpp). A-RNA's
// units are adenine's and uracil's; its guanine and cytosine are those of
// the A-RNA fibre duplex CGCGAAUUCGCG at level 0 (C1 on strand I, G24 on
// strand II), which stand on the adenine and uracil units' backbones.
// Uracil sits in A-RNA's pyrimidine site of an A pair, thymine in the DNA
// forms'; either letter is read in that site.
//
// Pair types. Every exemplar's two bases are fitted and related (residue 1
// as base I); a type's parameters are the medians over its exemplars
// (lengths by median, angles by circular median), its hydrogen bonds the
// donor-acceptor atom pairs the table lists, each with the median of the
// distances measured on the exemplars' coordinates.
//
// Numbers are written with six decimals (a rounded zero without its sign),
// so that the file depends on the inputs and not on the last bits of the
// arithmetic.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/structure_file.hpp"
#include "forms/statistics.hpp"
#include "forms/tables.hpp"
#include "standard/analysis.hpp"

namespace {

using strandor::standard::Atom;
using strandor::standard::BaseFit;
using strandor::standard::Frame;
using strandor::standard::Residue;
using strandor::standard::Six;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The first model's residues, read by gemmi through the fit's reader, which
// keeps gemmi's headers to itself (they do not build as C++20 with clang).
std::vector<Residue> read_residues(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<strandor::fit::FileChain> chains;
  try {
    chains = strandor::fit::read_first_model(text.str(), path);
  } catch (const std::exception& e) {
    fail("cannot read " + path + ": " + e.what());
  }
  std::vector<Residue> out;
  for (const strandor::fit::FileChain& chain : chains)
    for (const strandor::fit::FileResidue& r : chain.residues) {
      Residue residue{r.name, chain.name + ":" + std::to_string(r.number), {}};
      for (const strandor::fit::FileAtom& a : r.atoms) residue.atoms.push_back({a.name, a.altloc, {a.x, a.y, a.z}});
      out.push_back(residue);
    }
  if (out.empty()) fail(path + " holds no residue");
  return out;
}

Residue moved(Residue r, const Eigen::Matrix3d& rotation, const Eigen::Vector3d& shift) {
  for (Atom& a : r.atoms) a.xyz = rotation * a.xyz + shift;
  return r;
}

const Eigen::Matrix3d kDyad = Eigen::Vector3d(1, -1, -1).asDiagonal();

// A fibre form: the strand-I nucleotide of each site (A C G T) and the letter
// its base is fitted as.
struct Fibre {
  const char* name;
  double twist, rise;
  std::array<Residue, 4> units;
  char pyrimidine_letter;  // the base in the T site: T for DNA, U for RNA
};

constexpr char kLetters[4] = {'A', 'C', 'G', 'T'};
constexpr int kPartner[4] = {3, 2, 1, 0};

// The nucleotides of the pair with site `s` on strand I, at `level`.
std::pair<BaseFit, BaseFit> pair_at(const Fibre& f, int s, int level) {
  const Eigen::Matrix3d turn = strandor::standard::rotation_z(-f.twist * level);
  const Eigen::Vector3d shift(0, 0, -f.rise * level);
  const Residue one = moved(f.units[s], turn, shift);
  const Residue two = moved(f.units[kPartner[s]], turn * kDyad, shift);
  auto letter = [&](int site) { return site == 3 ? f.pyrimidine_letter : kLetters[site]; };
  return {strandor::standard::fit_base(one, letter(s)), strandor::standard::fit_base(two, letter(kPartner[s]))};
}

struct FormOut {
  std::array<Six, 4> pairs;
  std::array<std::array<Six, 4>, 4> steps;
};

FormOut measure(const Fibre& f) {
  FormOut out;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) {
      const std::vector<std::pair<BaseFit, BaseFit>> bases = {pair_at(f, x, 0), pair_at(f, y, 1)};
      const strandor::standard::Analysis a = strandor::standard::analyse(bases, {});
      if (a.pairs[0].same_way || a.pairs[1].same_way || a.z_form) fail(std::string(f.name) + ": not a duplex");
      out.pairs[x] = a.pairs[0].p;
      // The screw carries a pair onto the next level unchanged.
      const strandor::standard::Analysis alone = strandor::standard::analyse(
          std::vector<std::pair<BaseFit, BaseFit>>{pair_at(f, y, 0)}, {});
      for (int k = 0; k < 6; ++k)
        if (std::abs(alone.pairs[0].p[k] - a.pairs[1].p[k]) > 1e-9) fail(std::string(f.name) + ": the screw moves a pair");
      out.steps[x][y] = a.steps[0].step.p;
    }
  return out;
}

std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string s = text;
  if (s == "-0.000000") s = "0.000000";
  return s;
}

std::string six(const Six& p) {
  std::string out = "{";
  for (int k = 0; k < 6; ++k) out += (k ? ", " : "") + number(p[k]);
  return out + "}";
}

std::string form_text(const char* variable, const char* what, const FormOut& f) {
  std::string out = "// " + std::string(what) + "\nconst FormNumbers " + variable + " = {\n";
  out += "    // Watson-Crick pairs, strand I A C G T: shear, stretch, stagger, buckle, propeller, opening\n    {{\n";
  for (int x = 0; x < 4; ++x) out += "        " + six(f.pairs[x]) + ",  // " + kLetters[x] + "\n";
  out += "    }},\n    // steps XY: shift, slide, rise, tilt, roll, twist\n    {{\n";
  for (int x = 0; x < 4; ++x) {
    out += "        {{\n";
    for (int y = 0; y < 4; ++y)
      out += "            " + six(f.steps[x][y]) + ",  // " + kLetters[x] + kLetters[y] + "\n";
    out += "        }},\n";
  }
  return out + "    }}};\n\n";
}

// ---------------------------------------------------------------------------
// Pair types.

std::vector<std::string> split(const std::string& s, char c) {
  std::vector<std::string> parts;
  std::stringstream ss(s);
  for (std::string part; std::getline(ss, part, c);) parts.push_back(part);
  return parts;
}

struct Bond {
  std::string atom1, atom2;
};

// "O6 - N3  2.78  N1 - O2  2.57": atom of base 1, '-' (or '*', a bond the
// table calls questionable), atom of base 2, the distance the table prints;
// empty for none. The table's distances are not read: they are measured.
std::vector<Bond> bonds_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() % 4 != 0) fail("hydrogen bonds '" + text + "' cannot be read");
  std::vector<Bond> out;
  for (std::size_t k = 0; k < words.size(); k += 4) out.push_back({words[k], words[k + 2]});
  return out;
}

const Atom& atom(const Residue& r, const std::string& name) {
  for (const Atom& a : r.atoms)
    if (strandor::standard::normalised_atom_name(a.name) == name) return a;
  fail(r.label + " has no atom " + name);
}

struct TypeOut {
  std::string type;
  std::vector<Six> p;
  std::vector<bool> same_way;
  std::vector<Bond> bonds;
  std::vector<std::vector<double>> distances;
};

std::vector<TypeOut> measure_pairs(const std::string& dir) {
  std::map<std::string, std::pair<Residue, Residue>> exemplar;
  {
    std::map<std::string, std::vector<Residue>> by_chain;
    for (Residue& r : read_residues(dir + "/pairs.cif")) by_chain[split(r.label, ':')[0]].push_back(r);
    for (auto& [id, residues] : by_chain) {
      if (residues.size() != 2) fail("exemplar " + id + " is not two residues");
      exemplar[id] = {residues[0], residues[1]};
    }
  }
  std::ifstream in(dir + "/pairs.tsv");
  if (!in) fail("cannot open " + dir + "/pairs.tsv");
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> head = split(line, '\t');
  auto column = [&](const char* name) {
    const auto at = std::find(head.begin(), head.end(), name);
    if (at == head.end()) fail(std::string("pairs.tsv has no column ") + name);
    return static_cast<std::size_t>(at - head.begin());
  };
  const std::size_t c_id = column("id"), c_type = column("type"), c_base1 = column("base1"),
                    c_base2 = column("base2"), c_bonds = column("hbonds_3dna");
  std::vector<TypeOut> out;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> f = split(line, '\t');
    const auto& [r1, r2] = exemplar.at(f.at(c_id));
    const BaseFit b1 = strandor::standard::fit_base(r1, f.at(c_base1).at(0));
    const BaseFit b2 = strandor::standard::fit_base(r2, f.at(c_base2).at(0));
    const strandor::standard::PairRelation pair = strandor::standard::relate_pair(b1.frame, b2.frame);
    auto type = std::find_if(out.begin(), out.end(), [&](const TypeOut& t) { return t.type == f[c_type]; });
    const std::vector<Bond> bonds = bonds_of(f.at(c_bonds));
    if (type == out.end()) {
      out.push_back({f[c_type], {}, {}, bonds, std::vector<std::vector<double>>(bonds.size())});
      type = out.end() - 1;
    }
    if (bonds.size() != type->bonds.size()) fail(f[c_id] + ": other hydrogen bonds than its type's");
    for (std::size_t k = 0; k < bonds.size(); ++k) {
      if (bonds[k].atom1 != type->bonds[k].atom1 || bonds[k].atom2 != type->bonds[k].atom2)
        fail(f[c_id] + ": other hydrogen bonds than its type's");
      type->distances[k].push_back((atom(r1, bonds[k].atom1).xyz - atom(r2, bonds[k].atom2).xyz).norm());
    }
    type->p.push_back(pair.p);
    type->same_way.push_back(pair.same_way);
  }
  return out;
}

std::string pairs_text(const std::vector<TypeOut>& types) {
  std::string out = "// Pair types, in the exemplars' base order: type, exemplars, '+', median parameters (shear,\n"
                    "// stretch, stagger, buckle, propeller, opening), hydrogen bonds (atom of base I, of base II,\n"
                    "// median distance).\n";
  out += "const std::array<PairTypeNumbers, kPairTypeCount> kPairTypes = {{\n";
  for (const TypeOut& t : types) {
    if (std::adjacent_find(t.same_way.begin(), t.same_way.end(), std::not_equal_to<>()) != t.same_way.end())
      fail(t.type + ": exemplars both '+' and '-'");
    Six median;
    for (int k = 0; k < 6; ++k) {
      std::vector<double> values;
      for (const Six& p : t.p) values.push_back(p[k]);
      median[k] = k < 3 ? strandor::forms::median(values) : strandor::forms::circular_median(values);
    }
    out += "    {\"" + t.type + "\", " + std::to_string(t.p.size()) + ", " + (t.same_way[0] ? "true" : "false") + ", " +
           six(median) + ", " + std::to_string(t.bonds.size()) + ", {{";
    for (std::size_t k = 0; k < t.bonds.size(); ++k)
      out += std::string(k ? ", " : "") + "{\"" + t.bonds[k].atom1 + "\", \"" + t.bonds[k].atom2 + "\", " +
             number(strandor::forms::median(t.distances[k])) + "}";
    out += "}}},\n";
  }
  return out + "}};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_forms FORMS_DIR PAIRS_DIR OUTPUT\n");
    return 2;
  }
  try {
    const std::string forms = argv[1];
    auto unit = [&](const std::string& file) { return read_residues(forms + "/" + file).front(); };
    auto dyad = [](const Residue& r) { return moved(r, kDyad, Eigen::Vector3d::Zero()); };
    const std::vector<Residue> arna12 = read_residues(forms + "/fiber-arna-12-base.pdb");
    if (arna12.size() != 24 || arna12[0].name != "C" || arna12[23].name != "G")
      fail("fiber-arna-12-base.pdb is not the duplex CGCGAAUUCGCG");
    const Fibre fibres[3] = {
        {"b-dna", 36.0, 3.375, {unit("bdna-A.pdb"), unit("bdna-C.pdb"), unit("bdna-G.pdb"), unit("bdna-T.pdb")}, 'T'},
        {"a-dna", 32.7, 2.548, {unit("adna-A.pdb"), unit("adna-C.pdb"), unit("adna-G.pdb"), unit("adna-T.pdb")}, 'T'},
        {"a-rna", 32.7, 2.812, {unit("arna-A.pdb"), arna12[0], dyad(arna12[23]), dyad(unit("arna-U-strand2.pdb"))}, 'U'},
    };
    std::string text =
        "// Generated by make_forms (data/forms/make_forms.cpp) from the fibre units in data/forms/ and the\n"
        "// exemplar pairs in tests/standard/pairs/; do not edit. The target regenerate_forms rewrites it and\n"
        "// the test forms_tables_regenerate_byte_for_byte keeps it in step.\n"
        "#include \"forms/tables.hpp\"\n\nnamespace strandor::forms::tables {\n\n";
    text += form_text("kBDna", "B-DNA: Arnott fibre units, twist 36.0, rise 3.375 per pair", measure(fibres[0]));
    text += form_text("kADna", "A-DNA: Arnott fibre units, twist 32.7, rise 2.548 per pair", measure(fibres[1]));
    text += form_text("kARna",
                      "A-RNA: Arnott poly(A).poly(U) units, twist 32.7, rise 2.812 per pair; G and C of the fibre "
                      "duplex CGCGAAUUCGCG",
                      measure(fibres[2]));
    const std::vector<TypeOut> types = measure_pairs(argv[2]);
    if (types.size() != strandor::forms::tables::kPairTypeCount)
      fail(std::to_string(types.size()) + " pair types, tables.hpp expects " +
           std::to_string(strandor::forms::tables::kPairTypeCount));
    text += pairs_text(types);
    text += "\n}  // namespace strandor::forms::tables\n";
    std::ofstream out(argv[3], std::ios::binary);
    if (!out) fail(std::string("cannot write ") + argv[3]);
    out << text;
    if (!out.flush()) fail(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_forms: %s\n", e.what());
    return 1;
  }
  return 0;
}
