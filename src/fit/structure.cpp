#include "fit/structure.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "fit/structure_file.hpp"

namespace strandor::fit {

namespace {

// A structure file larger than this is not a nucleic-acid duplex.
constexpr std::size_t kLargestFile = std::size_t{256} << 20;
// Coordinates beyond this cannot be written in a coordinate file's columns.
constexpr double kFarthest = 9999.0;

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
  if (r.water) return false;
  return standard_letter(r.name) || options.letter_of.count(r.name) > 0 || has_atom(r, "C1'") ||
         has_atom(r, "C1*");
}

StructureBase base_of(const FileChain& chain, const FileResidue& r, const ReadOptions& options) {
  StructureBase b;
  b.label = residue_label(chain, r);
  b.residue = r.name;
  if (const auto mapped = options.letter_of.find(r.name); mapped != options.letter_of.end())
    b.letter = mapped->second;
  else if (const auto letter = standard_letter(r.name))
    b.letter = *letter;
  else
    throw InputError("residue " + b.label + " is " + r.name +
                     ", a modified residue: give its base letter (--map " + r.name +
                     "=LETTER) or leave its pair out");
  for (const FileAtom& a : r.atoms) {
    if (a.altloc != '\0' && a.altloc != ' ' && a.altloc != 'A') continue;
    std::string name = a.name;
    for (char& c : name)
      if (c == '*') c = '\'';
    bool seen = false;
    for (const FitAtom& f : b.atoms) seen = seen || f.name == name;
    if (seen) continue;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) ||
        std::abs(a.x) > kFarthest || std::abs(a.y) > kFarthest || std::abs(a.z) > kFarthest)
      throw InputError("atom " + name + " of residue " + b.label + " has a coordinate beyond +/-" +
                       std::to_string(static_cast<int>(kFarthest)) + " A");
    b.atoms.push_back({name, Eigen::Vector3d(a.x, a.y, a.z)});
  }
  return b;
}

struct Located {
  const FileChain* chain;
  const FileResidue* residue;
};

Located find_residue(const std::vector<FileChain>& model, const std::string& word, int line) {
  const std::string where = "pair list line " + std::to_string(line) + ": ";
  const std::size_t colon = word.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == word.size())
    throw InputError(where + "\"" + word + "\" is not CHAIN:RESIDUE");
  const std::string chain_name = word.substr(0, colon);
  std::string number = word.substr(colon + 1);
  char icode = ' ';
  if (!number.empty() && std::isalpha(static_cast<unsigned char>(number.back()))) {
    icode = number.back();
    number.pop_back();
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || number.empty())
    throw InputError(where + "\"" + word + "\" is not CHAIN:RESIDUE");
  for (const FileChain& chain : model) {
    if (chain.name != chain_name) continue;
    for (const FileResidue& r : chain.residues)
      if (r.number == value && r.icode == icode) return {&chain, &r};
  }
  throw InputError(where + "no residue " + word + " in the structure");
}

bool is_base_letter(char c) { return c == 'A' || c == 'G' || c == 'C' || c == 'U' || c == 'T'; }
bool is_edge_letter(char c) { return c == 'W' || c == 'H' || c == 'S'; }

PairLetters parse_family(const std::vector<std::string>& words, int line) {
  const std::string where = "pair list line " + std::to_string(line) + ": ";
  const bool shape = words.size() == 4 && words[0].size() == 1 && words[1].size() == 1 && words[2].size() == 1 &&
                     words[3].size() == 2;
  if (!shape || !is_base_letter(words[0][0]) || !is_base_letter(words[1][0]) || !is_edge_letter(words[2][0]) ||
      !is_edge_letter(words[3][0]) || (words[3][1] != 'C' && words[3][1] != 'T'))
    throw InputError(where + "the family is written as a parameter file writes it, e.g. \"A G H ST\"");
  return {words[0][0], words[1][0], words[2][0], words[3][0], words[3][1]};
}

// The pairs of a pair list, in its order; each residue named is read as a
// base of its own, so a residue may take part in more than one pair.
StructureInput listed_pairs(const std::vector<FileChain>& model, const std::string& pair_list,
                            const ReadOptions& options) {
  StructureInput input;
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
    for (int k = 0; k < 2; ++k) {
      const Located at = find_residue(model, words[static_cast<std::size_t>(k)], line);
      input.bases.push_back(base_of(*at.chain, *at.residue, options));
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
  }
  return input;
}

}  // namespace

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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot open the " + what + " " + path);
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLargestFile) throw InputError("the " + what + " " + path + " is larger than 256 MiB");
  }
  if (in.bad()) throw InputError("cannot read the " + what + " " + path);
  return text;
}

StructureInput read_structure_text(const std::string& contents, const std::string& name,
                                   const std::optional<std::string>& pair_list, const ReadOptions& options) {
  std::vector<FileChain> model;
  try {
    model = read_first_model(contents, name);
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
  if (pair_list_path) pairs = read_file(*pair_list_path, "pair list");
  return read_structure_text(contents, path, pairs, options);
}

}  // namespace strandor::fit
