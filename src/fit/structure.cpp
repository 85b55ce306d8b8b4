#include "fit/structure.hpp"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <fstream>
#include <sstream>

#include "fit/compressed.hpp"
#include "fit/structure_file.hpp"
#include "fit/superposition.hpp"

namespace strandor::fit {

namespace {

// A structure file larger than this is not a nucleic-acid duplex.
constexpr std::size_t kLargestFile = std::size_t{256} << 20;
// Coordinates beyond this cannot be written in a coordinate file's columns.
constexpr double kFarthest = 9999.0;

// A blank insertion code is left out, so the label reads as find_residue takes it: chain B, number
// 17, code A gives "B:17A".
std::string residue_label(const FileChain& chain, const FileResidue& r) {
  std::string label = chain.name + ":" + std::to_string(r.number);
  if (r.icode != ' ') label += r.icode;
  return label;
}

bool has_atom(const FileResidue& r, const char* name) {
  for (const FileAtom& a : r.atoms)
    if (a.name == name) return true;
  return false;
}

// A residue that is a nucleotide: a standard one, a mapped one, or any
// residue with a C1' atom (a modified nucleotide).
bool is_nucleotide(const FileResidue& r, const ReadOptions& options) {
  // Tested before the names, so even a mapped residue name cannot bring water into a strand.
  if (r.water) return false;
  // A residue known by its C1' alone still counts here although it has no letter: base_of then
  // throws, where dropping it would silently shift the partners of the strand.
  return standard_letter(r.name) || options.letter_of.count(r.name) > 0 || has_atom(r, "C1'") ||
         has_atom(r, "C1*");
}

// An atom's name as current files write it: "'" for the old "*", and the
// old names of thymine's methyl and the phosphate oxygens.
std::string current_name(std::string name) {
  for (char& c : name)
    if (c == '*') c = '\'';
  if (name == "C5M") return "C7";
  if (name == "O1P") return "OP1";
  if (name == "O2P") return "OP2";
  if (name == "O3P") return "OP3";
  return name;
}

// Of atoms with alternative locations, the residue's first location present
// (its atoms and those without one); an atom the first location lacks, its
// first one.
std::vector<const FileAtom*> first_location(const FileResidue& r) {
  char first = '\0';
  for (const FileAtom& a : r.atoms)
    if (a.altloc != '\0' && a.altloc != ' ') {
      first = a.altloc;
      break;
    }
  std::vector<const FileAtom*> chosen;
  std::vector<std::string> names;
  auto take = [&](bool pass_one) {
    for (const FileAtom& a : r.atoms) {
      const bool plain = a.altloc == '\0' || a.altloc == ' ' || a.altloc == first;
      if (pass_one != plain) continue;
      const std::string name = current_name(a.name);
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(name);
      chosen.push_back(&a);
    }
  };
  take(true);
  take(false);
  return chosen;
}

// The atom joining a base to its sugar: N9 of a purine, N1 of a pyrimidine.
const char* glycosidic_atom(char letter) { return letter == 'A' || letter == 'G' ? "N9" : "N1"; }


const FitAtom* atom_named(const StructureBase& b, const std::string& name) {
  for (const FitAtom& a : b.atoms)
    if (a.name == name) return &a;
  return nullptr;
}

// Farther than this from C1', the letter's glycosidic atom is not bonded to
// it (a C1'-N bond is 1.47 A).
constexpr double kBondReach = 2.0;

// A residue read as another base by --map must hang from C1' as that base
// does: pseudouridine, joined by C5, is no U (its N1 is two bonds away).
void check_mapped_base(const StructureBase& b, char letter) {
  const FitAtom* c1 = atom_named(b, "C1'");
  const FitAtom* joined = atom_named(b, glycosidic_atom(letter));
  if (!c1 || !joined || (c1->xyz - joined->xyz).norm() <= kBondReach) return;
  const FitAtom* nearest = nullptr;
  for (const FitAtom& a : b.atoms)
    if (!sugar_or_phosphate(a.name) && a.name != "C1'" && compared(a.name) &&
        (!nearest || (a.xyz - c1->xyz).norm() < (nearest->xyz - c1->xyz).norm()))
      nearest = &a;
  const std::string by = nearest && (nearest->xyz - c1->xyz).norm() <= kBondReach ? "by " + nearest->name : "otherwise";
  throw InputError("residue " + b.label + " (" + b.residue + ") cannot be read as " + std::string(1, letter) +
                   ": its base is joined to C1' " + by + ", not by " + glycosidic_atom(letter) + " as " +
                   std::string(1, letter) + "'s is, so its atoms do not lie as the " + std::string(1, letter) +
                   " template's");
}

// A ribonucleotide, where the residue says: by its sugar where it has one
// (an O2' or none), else by a name that only DNA or only RNA takes (DA ...
// DU; RA ... RU). A single letter says nothing: the archive named DNA's
// residues so before 2007, and a base without its sugar may be either.
std::optional<bool> ribonucleotide(const std::string& residue, const StructureBase& b) {
  if (atom_named(b, "C2'")) return atom_named(b, "O2'") != nullptr;
  if (residue.size() == 2 && residue[0] == 'D') return false;
  if (residue.size() == 2 && residue[0] == 'R') return true;
  return std::nullopt;
}

StructureBase base_of(const FileChain& chain, const FileResidue& r, const ReadOptions& options) {
  StructureBase b;
  b.label = residue_label(chain, r);
  b.residue = r.name;
  if (!r.numbered)
    throw InputError("residue " + r.name + " of chain " + chain.name + " has no number in the file");
  const auto mapped = options.letter_of.find(r.name);
  if (mapped != options.letter_of.end())
    b.letter = mapped->second;
  else if (const auto letter = standard_letter(r.name))
    b.letter = *letter;
  else
    throw InputError("residue " + b.label + " is " + r.name +
                     ", a modified residue: give its base letter (--map " + r.name +
                     "=LETTER) or leave its pair out");
  for (const FileAtom* a : first_location(r)) {
    const std::string name = current_name(a->name);
    if (std::isnan(a->x) || std::isnan(a->y) || std::isnan(a->z))
      throw InputError("atom " + name + " of residue " + b.label + " has a coordinate that is not a number");
    if (!std::isfinite(a->x) || !std::isfinite(a->y) || !std::isfinite(a->z) || std::abs(a->x) > kFarthest ||
        std::abs(a->y) > kFarthest || std::abs(a->z) > kFarthest)
      throw InputError("atom " + name + " of residue " + b.label + " has a coordinate beyond +/-" +
                       std::to_string(static_cast<int>(kFarthest)) + " A");
    b.atoms.push_back({name, Eigen::Vector3d(a->x, a->y, a->z)});
  }
  b.rna = ribonucleotide(r.name, b);
  if (mapped != options.letter_of.end()) check_mapped_base(b, b.letter);
  return b;
}

// Points into the model's vectors, so it holds only while the model is alive and unchanged.
struct Located {
  const FileChain* chain;
  const FileResidue* residue;
};

Located find_residue(const std::vector<FileChain>& model, const std::string& word, int line) {
  const std::string where = "pair list line " + std::to_string(line) + ": ";
  // The last colon splits the word, so a chain name may itself contain one.
  const std::size_t colon = word.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == word.size())
    throw InputError(where + "\"" + word + "\" is not CHAIN:RESIDUE");
  const std::string chain_name = word.substr(0, colon);
  std::string number = word.substr(colon + 1);
  char icode = ' ';
  // One trailing letter is the insertion code: "A:17B" gives chain A, number 17, code B. Without a
  // letter the code stays blank and matches only residues without one.
  if (!number.empty() && std::isalpha(static_cast<unsigned char>(number.back()))) {
    icode = number.back();
    number.pop_back();
  }
  int value = 0;
  // The number must use up all the remaining text: "1x7" stops at the x and is refused, as are a
  // number too large for int and a word such as "A:B", whose digits are empty.
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || number.empty())
    throw InputError(where + "\"" + word + "\" is not CHAIN:RESIDUE");
  // The search goes on past a chain that has the name but not the residue, since a chain can
  // appear in several pieces.
  for (const FileChain& chain : model) {
    if (chain.name != chain_name) continue;
    for (const FileResidue& r : chain.residues)
      if (r.number == value && r.icode == icode) return {&chain, &r};
  }
  throw InputError(where + "no residue " + word + " in the structure");
}

bool is_base_letter(char c) { return c == 'A' || c == 'G' || c == 'C' || c == 'U' || c == 'T'; }
bool is_edge_letter(char c) { return c == 'W' || c == 'H' || c == 'S'; }

// The fourth word carries two values: "A G H ST" becomes bases A and G, edges H and S, orientation
// T. The shape is tested first, so no character is read from a word that lacks it.
PairLetters parse_family(const std::vector<std::string>& words, int line) {
  const std::string where = "pair list line " + std::to_string(line) + ": ";
  const bool shape = words.size() == 4 && words[0].size() == 1 && words[1].size() == 1 && words[2].size() == 1 &&
                     words[3].size() == 2;
  if (!shape || !is_base_letter(words[0][0]) || !is_base_letter(words[1][0]) || !is_edge_letter(words[2][0]) ||
      !is_edge_letter(words[3][0]) || (words[3][1] != 'C' && words[3][1] != 'T'))
    throw InputError(where + "the family is written as a parameter file writes it, e.g. \"A G H ST\"");
  return {words[0][0], words[1][0], words[2][0], words[3][0], words[3][1]};
}

// Two bases are plausibly paired when their C1' atoms are no farther apart
// than the families reach and an N or O atom of one base is within reach of
// one of the other. Built in their plain form (pair parameters 0, stretch
// 2.9), the families hold their C1' atoms 3.1 to 13.3 A apart and their
// closest base N and O atoms 1.7 to 5.6 A apart; the limits leave a real
// pair's deformation a margin of 3 A.
constexpr double kFarthestC1 = 16.5;
constexpr double kFarthestContact = 8.5;

bool hydrogen_bonding(const std::string& name) {
  return !sugar_or_phosphate(name) && !name.empty() && (name[0] == 'N' || name[0] == 'O');
}

// Why two bases are not a pair, or "" when they may be one.
std::string not_a_pair(const StructureBase& a, const StructureBase& b) {
  char distance[32];
  const FitAtom* c1a = atom_named(a, "C1'");
  const FitAtom* c1b = atom_named(b, "C1'");
  if (c1a && c1b) {
    const double d = (c1a->xyz - c1b->xyz).norm();
    if (d > kFarthestC1) {
      std::snprintf(distance, sizeof distance, "%.1f", d);
      return std::string("their C1' atoms are ") + distance + " A apart, farther than any family of pairs reaches";
    }
  }
  double closest = std::numeric_limits<double>::infinity();
  bool any = false;
  for (const FitAtom& x : a.atoms) {
    if (!hydrogen_bonding(x.name)) continue;
    for (const FitAtom& y : b.atoms)
      if (hydrogen_bonding(y.name)) {
        any = true;
        closest = std::min(closest, (x.xyz - y.xyz).norm());
      }
  }
  if (any && closest > kFarthestContact) {
    std::snprintf(distance, sizeof distance, "%.1f", closest);
    return std::string("the closest N or O atoms of their bases are ") + distance +
           " A apart, farther than any family of pairs holds them";
  }
  return "";
}

// The pairs of a pair list, in its order, the first residue of each line on
// strand I. A residue named twice, or paired with itself, is refused.
StructureInput listed_pairs(const std::vector<FileChain>& model, const std::string& pair_list,
                            const ReadOptions& options) {
  StructureInput input;
  std::map<const FileResidue*, int> line_of;  // the line that names a residue
  std::istringstream lines(pair_list);
  std::string text;
  int line = 0;
  while (std::getline(lines, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty() || words[0][0] == '#') continue;
    if (words.size() != 2 && words.size() != 6)
      throw InputError("pair list line " + std::to_string(line) +
                       ": write CHAIN:RESIDUE CHAIN:RESIDUE, optionally with the family (e.g. A G H ST)");
    ListedPair listed;
    const Located at[2] = {find_residue(model, words[0], line), find_residue(model, words[1], line)};
    if (at[0].residue == at[1].residue)
      throw InputError("pair list line " + std::to_string(line) + ": " + words[0] + " is paired with itself");
    for (int k = 0; k < 2; ++k) {
      const FileResidue* residue = at[k].residue;
      if (const auto seen = line_of.find(residue); seen != line_of.end())
        throw InputError("pair list line " + std::to_string(line) + ": " + words[static_cast<std::size_t>(k)] +
                         " is in the pair of line " + std::to_string(seen->second) +
                         " too; a residue is in one pair at most");
      line_of[residue] = line;
      input.bases.push_back(base_of(*at[k].chain, *residue, options));
      (k == 0 ? listed.first : listed.second) = static_cast<int>(input.bases.size()) - 1;
    }
    if (words.size() == 6) {
      listed.family = parse_family({words.begin() + 2, words.end()}, line);
      const char l1 = input.bases[static_cast<std::size_t>(listed.first)].letter;
      const char l2 = input.bases[static_cast<std::size_t>(listed.second)].letter;
      if (listed.family->b1 != l1 || listed.family->b2 != l2)
        throw InputError("pair list line " + std::to_string(line) + ": the family names " + listed.family->b1 +
                         listed.family->b2 + " but the residues are " + l1 + l2);
    }
    input.pairs.push_back(listed);
    const StructureBase& a = input.bases[static_cast<std::size_t>(listed.first)];
    const StructureBase& b = input.bases[static_cast<std::size_t>(listed.second)];
    if (const std::string why = not_a_pair(a, b); !why.empty())
      input.warnings.push_back("pair list line " + std::to_string(line) + ": " + a.label + " and " + b.label +
                               " may not be a pair: " + why);
  }
  if (input.pairs.empty()) throw InputError("the pair list names no pair");
  return input;
}

// The first model's two nucleic-acid chains paired antiparallel: nucleotide
// i of the first with nucleotide N + 1 - i of the second.
StructureInput antiparallel_pairs(const std::vector<FileChain>& model, const std::string& name,
                                  const ReadOptions& options) {
  StructureInput input;
  std::vector<std::pair<const FileChain*, std::vector<const FileResidue*>>> strands;
  for (const FileChain& chain : model) {
    std::vector<const FileResidue*> residues;
    for (const FileResidue& r : chain.residues)
      if (is_nucleotide(r, options)) residues.push_back(&r);
    if (residues.empty()) continue;
    // A chain split in the file (its ligands after its polymer) is one strand.
    bool joined = false;
    for (auto& s : strands)
      if (s.first->name == chain.name) {
        s.second.insert(s.second.end(), residues.begin(), residues.end());
        joined = true;
      }
    if (!joined) strands.emplace_back(&chain, std::move(residues));
  }
  if (strands.size() != 2)
    throw InputError("the structure " + name + " has " + std::to_string(strands.size()) +
                     " nucleic-acid chains; without a pair list it needs two, paired antiparallel");
  const auto& [chain1, first] = strands[0];
  const auto& [chain2, second] = strands[1];
  if (first.size() != second.size())
    throw InputError("chain " + chain1->name + " has " + std::to_string(first.size()) + " nucleotides and chain " +
                     chain2->name + " " + std::to_string(second.size()) +
                     "; chains of different lengths need a pair list");
  const std::size_t n = first.size();
  for (std::size_t i = 0; i < n; ++i) {
    input.bases.push_back(base_of(*chain1, *first[i], options));
    input.bases.push_back(base_of(*chain2, *second[n - 1 - i], options));
    input.pairs.push_back({static_cast<int>(2 * i), static_cast<int>(2 * i + 1), std::nullopt});
    const StructureBase& a = input.bases[2 * i];
    const StructureBase& b = input.bases[2 * i + 1];
    if (const std::string why = not_a_pair(a, b); !why.empty())
      throw InputError("residues " + a.label + " and " + b.label + " (pair " + std::to_string(i + 1) +
                       ") are not a pair: " + why +
                       "; the chains are not paired antiparallel residue by residue: give the pairs with --pairs");
  }
  return input;
}

}  // namespace

bool sugar_or_phosphate(const std::string& name) {
  static const char* const kNames[] = {"P",   "OP1", "OP2", "OP3", "O5'", "C5'",
                                       "C4'", "O4'", "C3'", "O3'", "C2'", "O2'"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

std::optional<char> standard_letter(const std::string& name) {
  static const std::map<std::string, char> kNames = {
      {"A", 'A'},   {"G", 'G'},   {"C", 'C'},   {"U", 'U'},   {"T", 'T'},   {"DA", 'A'},  {"DG", 'G'},
      {"DC", 'C'},  {"DT", 'T'},  {"DU", 'U'},  {"ADE", 'A'}, {"GUA", 'G'}, {"CYT", 'C'}, {"URA", 'U'},
      {"THY", 'T'}, {"RA", 'A'},  {"RG", 'G'},  {"RC", 'C'},  {"RU", 'U'}};
  const auto it = kNames.find(name);
  if (it == kNames.end()) return std::nullopt;
  return it->second;
}

std::string read_file(const std::string& path, const std::string& what) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot open the " + what + " " + path + ": " + std::strerror(errno ? errno : ENOENT));
  std::string text;
  char buffer[65536];
  errno = 0;
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLargestFile) throw InputError("the " + what + " " + path + " is larger than 256 MiB");
  }
  if (in.bad()) throw InputError("cannot read the " + what + " " + path + ": " + std::strerror(errno ? errno : EIO));
  return text;
}

StructureInput read_structure_text(const std::string& contents, const std::string& name,
                                   const std::optional<std::string>& pair_list, const ReadOptions& options) {
  std::vector<FileChain> model;
  std::string text = is_gzip(contents) ? gunzip(contents, kLargestFile, "structure file " + name) : contents;
  try {
    model = read_first_model(std::move(text), name);
  } catch (const std::exception& e) {
    throw InputError("cannot read the structure " + name + ": " + e.what());
  }
  if (model.empty()) throw InputError("cannot read the structure " + name + ": it holds no atoms");
  return pair_list ? listed_pairs(model, *pair_list, options) : antiparallel_pairs(model, name, options);
}

StructureInput read_structure(const std::string& path, const std::optional<std::string>& pair_list_path,
                              const ReadOptions& options) {
  const std::string contents = read_file(path, "structure file");
  std::optional<std::string> pairs;
  // Without a path the optional stays empty and the two-chain route is taken; an empty list file
  // still counts as a list and is refused for naming no pair.
  if (pair_list_path) pairs = read_file(*pair_list_path, "pair list");
  return read_structure_text(contents, path, pairs, options);
}

}  // namespace strandor::fit
