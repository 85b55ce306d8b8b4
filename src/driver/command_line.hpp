// The command line: no word, one word (the parameter file), or option words
// -inp, -par, -loc (parameter file) and -out, -pdb (coordinate file), each
// followed by a file name, in forms of two or four words.
#pragma once

#include <string>
#include <vector>

#include "assembly/coordinate_file.hpp"
#include "textio/fixed_text.hpp"
#include "textio/units.hpp"

namespace strandor {

inline constexpr int kWordLength = 80;
using Word = FixedText<kWordLength>;

enum class OptionKind { kNone, kInput, kOutput };

// An option word: a hyphen, then three lower-case letters in columns 2 to 4
// (the rest of the word is ignored). "loc" counts only where allowed.
OptionKind option_kind(const Word& word, bool loc_allowed);

struct CommandLineResult {
  Word outname = Word::of(kCoordinateFileName);
  int outflag = 0;
};

// Interprets the words and opens the parameter file (unit 2) as the forms
// say. Stops the run when a named parameter file cannot be opened or a
// four-word line has a word 1 or 3 that is not an option.
CommandLineResult interpret_command_line(const std::vector<std::string>& words, Units& units);

// The record for a parameter file that cannot be opened.
Stop missing_parameter_file_stop();

}  // namespace strandor
