/*
 * Turns the table of pair types into pairs with concrete letters in a concrete strand order, and
 * finds them by letters, by name or by both. The searches expand each type with orders() and
 * filter what comes out, so results follow the order of kTypes. A NamedPair only points at its
 * type and works out its family, parameters and bonds when asked, exchanging the two bases if
 * swapped is set.
 */
#include "forms/named_pairs.hpp"

#include <algorithm>
#include <cctype>

#include "standard/parameters.hpp"

namespace strandor::forms {

namespace {

// In the order of tables::kPairTypes.
const PairType kTypes[] = {
    {"wobble", "G.U wobble, cis Watson-Crick / Watson-Crick", true, &tables::kPairTypes[0]},
    {"sheared", "sheared G.A, trans sugar edge / Hoogsteen", false, &tables::kPairTypes[1]},
    {"imino", "imino G.A, cis Watson-Crick / Watson-Crick", false, &tables::kPairTypes[2]},
    {"", "A.A trans Hoogsteen / Hoogsteen", false, &tables::kPairTypes[3]},
    {"", "A.A trans Watson-Crick / Hoogsteen", false, &tables::kPairTypes[4]},
    {"", "G.G cis Watson-Crick / Hoogsteen", false, &tables::kPairTypes[5]},
    {"", "G.G trans Watson-Crick / Hoogsteen", false, &tables::kPairTypes[6]},
    {"", "U.U cis Watson-Crick / Watson-Crick", true, &tables::kPairTypes[7]},
    {"", "C.A cis Watson-Crick / Watson-Crick (wobble)", false, &tables::kPairTypes[8]},
    {"reverse-hoogsteen", "A.U reverse Hoogsteen, trans Hoogsteen / Watson-Crick", true, &tables::kPairTypes[9]},
    {"hoogsteen", "A.U Hoogsteen, cis Hoogsteen / Watson-Crick", true, &tables::kPairTypes[10]},
    {"reverse-wc", "A.U reverse Watson-Crick, trans Watson-Crick / Watson-Crick", true, &tables::kPairTypes[11]},
    {"reverse-wc", "G.C reverse Watson-Crick, trans Watson-Crick / Watson-Crick", false, &tables::kPairTypes[12]},
    {"", "A.C cis sugar edge / sugar edge", false, &tables::kPairTypes[13]},
    {"", "A.G trans sugar edge / sugar edge", false, &tables::kPairTypes[14]},
    {"", "U.G cis Hoogsteen / sugar edge", false, &tables::kPairTypes[15]},
    {"", "A.C cis Watson-Crick / sugar edge", false, &tables::kPairTypes[16]},
    {"", "A.G trans Watson-Crick / sugar edge", false, &tables::kPairTypes[17]},
    {"", "A.G cis Hoogsteen / Hoogsteen", false, &tables::kPairTypes[18]},
};
// Compares the counts only; each row must still describe the kPairTypes entry it points to.
static_assert(std::size(kTypes) == tables::kPairTypeCount);

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether `letter` may stand for the type's `base` (a T for a U the type
// lets a T stand for).
bool fits(char letter, char base, const PairType& type) {
  return letter == base || (base == 'U' && letter == 'T' && type.thymine);
}

// Both strand orders of a type (one for a symmetric type), with every
// letter it takes.
std::vector<NamedPair> orders(const PairType& type) {
  std::vector<NamedPair> out;
  for (bool swapped : {false, true}) {
    // Exchanging the bases of a symmetric type gives the same pair again, which would then be
    // listed twice.
    if (swapped && type.symmetric()) break;
    const char b1 = swapped ? type.base2() : type.base1(), b2 = swapped ? type.base1() : type.base2();
    // Tries each base as itself and as T; the T survives only where the base is U and the type
    // allows thymine. The wobble type gives four pairs this way: G.U and G.T in one order, U.G and
    // T.G in the other.
    for (char l1 : {b1, 'T'})
      for (char l2 : {b2, 'T'}) {
        if ((l1 == 'T' && b1 != 'U') || (l2 == 'T' && b2 != 'U')) continue;
        if (!fits(l1, b1, type) || !fits(l2, b2, type)) continue;
        out.push_back({&type, swapped, l1, l2});
      }
  }
  return out;
}

}  // namespace

// "GA_tSH": the bases, then the family; "cSS_AC": the family, then the bases.
char PairType::base1() const {
  const std::string_view t = numbers->type;
  return t[2] == '_' ? t[0] : t[4];
}
char PairType::base2() const {
  const std::string_view t = numbers->type;
  return t[2] == '_' ? t[1] : t[5];
}
std::string PairType::family() const {
  const std::string_view t = numbers->type;
  return std::string(t[2] == '_' ? t.substr(3, 3) : t.substr(0, 3));
}
bool PairType::symmetric() const {
  const std::string f = family();
  // The letters alone do not settle it: A.A with a Watson-Crick edge against a Hoogsteen edge
  // still has two distinct strand orders.
  return base1() == base2() && f[1] == f[2];
}

std::span<const PairType> pair_types() { return kTypes; }

std::string NamedPair::family() const {
  std::string f = type->family();
  // Only the two edges trade places; the leading c or t holds for both orders, so "tSH" becomes
  // "tHS".
  if (swapped) std::swap(f[1], f[2]);
  return f;
}

std::string NamedPair::name() const { return type->name.empty() ? family() : std::string(type->name); }

Six NamedPair::parameters() const {
  const Six& p = type->numbers->median;
  return swapped ? swapped_pair(p, same_way()) : p;
}

std::vector<HydrogenBond> NamedPair::bonds() const {
  std::vector<HydrogenBond> out;
  for (int k = 0; k < type->numbers->bonds; ++k) {
    const tables::BondNumbers& b = type->numbers->bond[k];
    // The atom names are exchanged together with the bases, so that atom1 stays on strand I's
    // base.
    out.push_back(swapped ? HydrogenBond{b.atom2, b.atom1, b.median} : HydrogenBond{b.atom1, b.atom2, b.median});
  }
  return out;
}

Six swapped_pair(const Six& pair, bool same_way) {
  // Builds both bases in space and measures them again in the opposite order, so no sign rule for
  // '+' and '-' pairs has to be spelled out here.
  const standard::PairBases bases = standard::place_pair(pair, same_way);
  return standard::relate_pair(bases.base2, bases.base1).p;
}

namespace {

bool called(const NamedPair& p, std::string_view name) {
  // An empty query has to be turned away first, since it would equal the empty name of the types
  // that have none of their own. A type's own name matches in both strand orders, while a family
  // matches only the order it is written for.
  return !name.empty() && (lower(name) == lower(p.type->name) || lower(name) == lower(p.family()));
}

}  // namespace

std::optional<NamedPair> find_named_pair(std::string_view name, char base1, char base2) {
  // If several pairs of these letters answer to the name, the first in the order of kTypes wins.
  for (const NamedPair& p : named_pairs(base1, base2))
    if (called(p, name)) return p;
  return std::nullopt;
}

std::vector<NamedPair> named_pairs(char base1, char base2) {
  std::vector<NamedPair> out;
  for (const PairType& type : kTypes)
    for (const NamedPair& p : orders(type))
      if (p.base1 == base1 && p.base2 == base2) out.push_back(p);
  return out;
}

std::vector<NamedPair> named_pairs_called(std::string_view name) {
  std::vector<NamedPair> out;
  for (const PairType& type : kTypes)
    for (const NamedPair& p : orders(type))
      if (called(p, name)) out.push_back(p);
  return out;
}

std::vector<std::string> pair_names() {
  std::vector<std::string> out;
  auto add = [&](const std::string& n) {
    // Names do repeat: two types are called reverse-wc, and the T spellings of a pair share the
    // family of its U spelling. The linear search keeps the order of first appearance.
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  };
  for (const PairType& type : kTypes)
    if (!type.name.empty()) add(std::string(type.name));
  for (const PairType& type : kTypes)
    for (const NamedPair& p : orders(type)) add(p.family());
  return out;
}

}  // namespace strandor::forms
