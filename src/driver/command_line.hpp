// The command line: no word, one word (the parameter file), or option words
// -inp, -par, -loc (parameter file) and -out, -pdb (coordinate file), each
// followed by a file name, in forms of two or four words.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/coordinate_file.hpp"
#include "textio/fixed_text.hpp"
#include "textio/units.hpp"

namespace strandor {

inline constexpr int kWordLength = 80;
using Word = FixedText<kWordLength>;

enum class OptionKind { kNone, kInput, kOutput };

// The option words, one row per kind: the letters that name it in the two-
// and four-word forms, those that name it in the two-word form alone, and
// what the help says of it.
struct LegacyOption {
  OptionKind kind;
  std::array<std::string_view, 2> letters;
  std::string_view two_word_letters;  // empty: none
  std::string_view file;              // the file it names, as the help's usage lines call it
  std::string_view help;              // what it does with FILE
  const char* default_file;           // the file used without the option, or null
};

inline constexpr LegacyOption kLegacyOptions[] = {
    {OptionKind::kInput, {"inp", "par"}, "loc", "PARAMETER-FILE", "read the parameters from FILE", nullptr},
    {OptionKind::kOutput, {"out", "pdb"}, "", "COORDINATE-FILE", "write the coordinates to FILE",
     kCoordinateFileName},
};

// An option word: a hyphen, then three lower-case letters in columns 2 to 4
// (the rest of the word is ignored). The two-word letters count only where
// allowed.
OptionKind option_kind(const Word& word, bool two_word_form);

// What the words ask for, read before any file is opened: the one reading
// of the forms, for the run and for the checks made before it.
struct LegacyWords {
  // The parameter files named, in their order; each is opened in turn and
  // must exist, and the last is the run's. None: the run reads unit 2
  // without an open.
  std::vector<Word> parameter_files;
  Word outname = Word::of(kCoordinateFileName);
  int outflag = 0;
  // A four-word line whose word 1 or 3 is not an option: the first such
  // word (0 or 2). The other words are read as if it were not there.
  std::optional<std::size_t> not_an_option;
};

LegacyWords read_legacy_words(const std::vector<std::string>& words);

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
