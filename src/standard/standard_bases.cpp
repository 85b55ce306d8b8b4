/*
 * Holds the atom coordinates of seven standard bases and the residue names that map to them, and
 * answers lookups in both. standard_base() decides which letters exist, and registering a modified
 * residue goes through it too. The residue map tells the two kinds of name apart by case: an
 * upper-case letter for a standard residue, a lower-case one for a modified residue fitted as that
 * base.
 */
#include "standard/standard_bases.hpp"

#include <cctype>

#include "standard/errors.hpp"

namespace strandor::standard {

namespace {

// Coordinates (angstrom) in the standard base reference frame, as published.
constexpr StandardAtom kA[] = {
    {"N9", -1.291, 4.498, 0.000}, {"C8", 0.024, 4.897, 0.000},  {"N7", 0.877, 3.902, 0.000},
    {"C5", 0.071, 2.771, 0.000},  {"C6", 0.369, 1.398, 0.000},  {"N6", 1.611, 0.909, 0.000},
    {"N1", -0.668, 0.532, 0.000}, {"C2", -1.912, 1.023, 0.000}, {"N3", -2.320, 2.290, 0.000},
    {"C4", -1.267, 3.124, 0.000}, {"C1'", -2.479, 5.346, 0.000},
};
// As in the other tables, z stays within 0.001 of zero, so the base lies in the frame's xy plane
// with z as its normal. C1' is kept as the last entry because place_standard_base() promises that
// order to its callers.
constexpr StandardAtom kG[] = {
    {"N9", -1.289, 4.551, 0.000}, {"C8", 0.023, 4.962, 0.000},  {"N7", 0.870, 3.969, 0.000},
    {"C5", 0.071, 2.833, 0.000},  {"C6", 0.424, 1.460, 0.000},  {"O6", 1.554, 0.955, 0.000},
    {"N1", -0.700, 0.641, 0.000}, {"C2", -1.999, 1.087, 0.000}, {"N2", -2.949, 0.139, -0.001},
    {"N3", -2.342, 2.364, 0.001}, {"C4", -1.265, 3.177, 0.000}, {"C1'", -2.477, 5.399, 0.000},
};
constexpr StandardAtom kC[] = {
    {"N1", -1.285, 4.542, 0.000}, {"C2", -1.472, 3.158, 0.000}, {"O2", -2.628, 2.709, 0.001},
    {"N3", -0.391, 2.344, 0.000}, {"C4", 0.837, 2.868, 0.000},  {"N4", 1.875, 2.027, 0.001},
    {"C5", 1.056, 4.275, 0.000},  {"C6", -0.023, 5.068, 0.000}, {"C1'", -2.477, 5.402, 0.000},
};
constexpr StandardAtom kU[] = {
    {"N1", -1.284, 4.500, 0.000}, {"C2", -1.462, 3.131, 0.000}, {"O2", -2.563, 2.608, 0.000},
    {"N3", -0.302, 2.397, 0.000}, {"C4", 0.989, 2.884, 0.000},  {"O4", 1.935, 2.094, -0.001},
    {"C5", 1.089, 4.311, 0.000},  {"C6", -0.024, 5.053, 0.000}, {"C1'", -2.481, 5.354, 0.000},
};
// Differs from uracil by the methyl carbon C7 as well as by small shifts in the coordinates, so
// the two tables cannot be shared.
constexpr StandardAtom kT[] = {
    {"N1", -1.284, 4.500, 0.000}, {"C2", -1.462, 3.135, 0.000}, {"O2", -2.562, 2.608, 0.000},
    {"N3", -0.298, 2.407, 0.000}, {"C4", 0.994, 2.897, 0.000},  {"O4", 1.944, 2.119, 0.000},
    {"C5", 1.106, 4.338, 0.000},  {"C7", 2.466, 4.961, 0.001},  {"C6", -0.024, 5.057, 0.000},
    {"C1'", -2.481, 5.354, 0.000},
};
// Inosine: guanine without N2.
constexpr StandardAtom kI[] = {
    {"N9", -1.289, 4.551, 0.000}, {"C8", 0.023, 4.962, 0.000},  {"N7", 0.870, 3.969, 0.000},
    {"C5", 0.071, 2.833, 0.000},  {"C6", 0.424, 1.460, 0.000},  {"O6", 1.554, 0.955, 0.000},
    {"N1", -0.700, 0.641, 0.000}, {"C2", -1.999, 1.087, 0.000}, {"N3", -2.342, 2.364, 0.001},
    {"C4", -1.265, 3.177, 0.000}, {"C1'", -2.477, 5.399, 0.000},
};
// Pseudouridine: uracil's sites under pseudouridine's names (see the header).
constexpr StandardAtom kP[] = {
    {"C5", -1.284, 4.500, 0.000}, {"C4", -1.462, 3.131, 0.000}, {"O4", -2.563, 2.608, 0.000},
    {"N3", -0.302, 2.397, 0.000}, {"C2", 0.989, 2.884, 0.000},  {"O2", 1.935, 2.094, -0.001},
    {"N1", 1.089, 4.311, 0.000},  {"C6", -0.024, 5.053, 0.000}, {"C1'", -2.481, 5.354, 0.000},
};

// The flag is true for A, G and I, the bases with an N9 atom. A new base needs a row here to be
// found, and the error texts that list the accepted letters have to follow it.
constexpr StandardBase kBases[] = {
    {'A', true, kA}, {'G', true, kG}, {'C', false, kC}, {'U', false, kU},
    {'T', false, kT}, {'I', true, kI}, {'P', false, kP},
};

// Residue names read as a standard base.
struct Name {
  // The lookup neither trims nor changes case, so a residue name has to be written here exactly as
  // callers will pass it.
  const char* residue;
  char letter;
};
// Letters here are upper case, and the constructor stores them as they stand, which marks these
// residues as unmodified. Several spellings may share one letter: "A", "DA", "ADE" and "RA5" all
// give 'A'.
constexpr Name kStandardNames[] = {
    // PDB: RNA, DNA; older files' three-letter names.
    {"A", 'A'}, {"C", 'C'}, {"G", 'G'}, {"U", 'U'}, {"T", 'T'}, {"I", 'I'},
    {"DA", 'A'}, {"DC", 'C'}, {"DG", 'G'}, {"DT", 'T'}, {"DU", 'U'}, {"DI", 'I'},
    {"ADE", 'A'}, {"CYT", 'C'}, {"GUA", 'G'}, {"URA", 'U'}, {"URI", 'U'}, {"THY", 'T'},
    {"PSU", 'P'},
    // AMBER: RNA with and without the R, terminal forms (5', 3', free).
    {"RA", 'A'}, {"RC", 'C'}, {"RG", 'G'}, {"RU", 'U'},
    {"RA5", 'A'}, {"RC5", 'C'}, {"RG5", 'G'}, {"RU5", 'U'},
    {"RA3", 'A'}, {"RC3", 'C'}, {"RG3", 'G'}, {"RU3", 'U'},
    {"RAN", 'A'}, {"RCN", 'C'}, {"RGN", 'G'}, {"RUN", 'U'},
    {"A5", 'A'}, {"C5", 'C'}, {"G5", 'G'}, {"U5", 'U'},
    {"A3", 'A'}, {"C3", 'C'}, {"G3", 'G'}, {"U3", 'U'},
    {"AN", 'A'}, {"CN", 'C'}, {"GN", 'G'}, {"UN", 'U'},
    {"DA5", 'A'}, {"DC5", 'C'}, {"DG5", 'G'}, {"DT5", 'T'},
    {"DA3", 'A'}, {"DC3", 'C'}, {"DG3", 'G'}, {"DT3", 'T'},
    {"DAN", 'A'}, {"DCN", 'C'}, {"DGN", 'G'}, {"DTN", 'T'},
};
// Common modified residues of the PDB's chemical component dictionary, with
// the base they are fitted as.
constexpr Name kModifiedNames[] = {
    {"1MA", 'A'},  // 1-methyladenosine
    {"2MA", 'A'},  // 2-methyladenosine
    {"6MA", 'A'},  // N6-methyladenosine
    {"A2M", 'A'},  // 2'-O-methyladenosine
    {"MIA", 'A'},  // 2-methylthio-N6-isopentenyladenosine
    {"T6A", 'A'},  // N6-threonylcarbamoyladenosine
    {"5CM", 'C'},  // 5-methyl-2'-deoxycytidine
    {"5MC", 'C'},  // 5-methylcytidine
    {"CBR", 'C'},  // 5-bromo-2'-deoxycytidine
    {"CBV", 'C'},  // 5-bromocytidine
    {"OMC", 'C'},  // 2'-O-methylcytidine
    {"1MG", 'G'},  // 1-methylguanosine
    {"2MG", 'G'},  // N2-methylguanosine
    {"7MG", 'G'},  // 7-methylguanosine
    {"8OG", 'G'},  // 8-oxo-2'-deoxyguanosine
    {"M2G", 'G'},  // N2,N2-dimethylguanosine
    {"OMG", 'G'},  // 2'-O-methylguanosine
    {"YG", 'G'},   // wybutosine
    {"4SU", 'U'},  // 4-thiouridine
    {"5BU", 'U'},  // 5-bromouridine
    {"5MU", 'U'},  // 5-methyluridine (ribothymidine)
    {"BRU", 'U'},  // 5-bromo-2'-deoxyuridine
    {"H2U", 'U'},  // 5,6-dihydrouridine
    {"OMU", 'U'},  // 2'-O-methyluridine
    {"UR3", 'U'},  // 3-methyluridine
};

}  // namespace

// Names are compared exactly, so "C1*" does not match "C1'" unless it has gone through
// normalised_atom_name() first. A missing atom gives null, which callers must check.
const StandardAtom* StandardBase::find(std::string_view name) const {
  for (const StandardAtom& atom : atoms)
    if (atom.name == name) return &atom;
  return nullptr;
}

// Either case finds the same base, so 'g' and 'G' both give guanine, and any other character gives
// null. The pointer refers to a static table and stays valid for the whole run; callers do not own
// it.
const StandardBase* standard_base(char letter) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char outside ASCII can have.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const StandardBase& base : kBases)
    if (base.letter == upper) return &base;
  return nullptr;
}

// Modified names are loaded second through add_modified(), which checks the parent and lowers its
// case. If a name stood in both tables, the modified entry would win.
ResidueNames::ResidueNames() {
  for (const Name& n : kStandardNames) letters_[n.residue] = n.letter;
  for (const Name& n : kModifiedNames) add_modified(n.residue, n.letter);
}

// The parent is checked before the map is touched, so a refused call leaves it unchanged. Either
// case is accepted, 'C' and 'c' both being stored as 'c', and a residue name already present is
// overwritten, standard names included.
void ResidueNames::add_modified(std::string_view residue, char parent) {
  if (!standard_base(parent))
    throw AnalysisError("a modified residue's parent must be one of A C G T U I P, not '" +
                                std::string(1, parent) + "'");
  letters_[std::string(residue)] = static_cast<char>(std::tolower(static_cast<unsigned char>(parent)));
}

// "DG" gives 'G', "7MG" gives 'g', and an unknown name gives an empty optional.
std::optional<char> ResidueNames::letter(std::string_view residue) const {
  const auto it = letters_.find(residue);
  if (it == letters_.end()) return std::nullopt;
  return it->second;
}

// Strips blanks at both ends and turns the older asterisk into a prime, so " C1*" becomes "C1'".
// Blanks inside the name are kept.
std::string normalised_atom_name(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  // A name that is empty or all blanks has no first character to cut from, and substr would throw
  // on that position.
  if (first == std::string_view::npos) return {};
  const std::size_t last = name.find_last_not_of(' ');
  std::string out(name.substr(first, last - first + 1));
  for (char& c : out)
    if (c == '*') c = '\'';
  return out;
}

}  // namespace strandor::standard
