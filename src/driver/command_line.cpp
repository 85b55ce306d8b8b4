/*
 * Reads the legacy command line in two passes. read_legacy_words picks a form by the number of
 * words and collects file names without touching the disk, so checks made before the run can use
 * the same reading. interpret_command_line then refuses a bad four-word line, opens the named
 * parameter files on the parameter unit and passes on the output name and its flag.
 */
#include "driver/command_line.hpp"

#include "driver/parameter_file.hpp"
#include "textio/fixed_column.hpp"
#include "textio/free_form.hpp"

namespace strandor {

namespace {

constexpr fixed::Layout kMissingFile{fixed::Text{"Please create parameter.loc file and then run Strandor"}};

void open_parameter_file(Units& units, const Word& name) {
  if (!units.open_existing(kParameterUnit, std::string(name.trimmed()))) throw missing_parameter_file_stop();
}

// The options of the four-word form as its refusal lists them: "-inp, -par, ...".
std::string four_word_options() {
  std::string list;
  for (const LegacyOption& o : kLegacyOptions)
    for (std::string_view letters : o.letters) list.append(list.empty() ? "-" : ", -").append(letters);
  return list;
}

}  // namespace

Stop missing_parameter_file_stop() { return stop_code_1(fixed::write_record(kMissingFile.view(), {}) + "\n"); }

// The three letters after the hyphen decide, so "-input" counts as "-inp". "-loc" gives kInput
// when two_word_form is true and kNone in the four-word form.
OptionKind option_kind(const Word& word, bool two_word_form) {
  if (word[0] != '-') return OptionKind::kNone;
  const std::string_view letters = word.view().substr(1, 3);
  for (const LegacyOption& o : kLegacyOptions) {
    for (std::string_view l : o.letters)
      if (letters == l) return o.kind;
    if (two_word_form && !o.two_word_letters.empty() && letters == o.two_word_letters) return o.kind;
  }
  return OptionKind::kNone;
}

LegacyWords read_legacy_words(const std::vector<std::string>& words) {
  LegacyWords r;
  std::vector<Word> val1;
  for (const std::string& w : words) val1.push_back(Word::of(w));
  // Files the name under its kind; kNone matches neither test, so the name is dropped.
  auto take = [&](OptionKind kind, const Word& name) {
    if (kind == OptionKind::kInput) r.parameter_files.push_back(name);
    if (kind == OptionKind::kOutput) {
      r.outname = name;
      r.outflag = 1;
    }
  };
  switch (words.size()) {
    case 0:
      r.parameter_files.push_back(Word::of(kDefaultParameterFileName));
      break;
    case 1:
      r.parameter_files.push_back(val1[0]);
      break;
    case 2:
      // A first word that is no option changes nothing.
      take(option_kind(val1[0], true), val1[1]);
      break;
    case 4:
      for (std::size_t j : {0u, 2u}) {
        const OptionKind kind = option_kind(val1[j], false);
        // The test asks whether an index is stored, not whether it is nonzero, so a bad first word
        // (index 0) is kept when word 3 is bad too.
        if (kind == OptionKind::kNone && !r.not_an_option) r.not_an_option = j;
        take(kind, val1[j + 1]);
      }
      break;
    default:
      // Other counts are read but not interpreted.
      break;
  }
  return r;
}

CommandLineResult interpret_command_line(const std::vector<std::string>& words, Units& units) {
  const LegacyWords legacy = read_legacy_words(words);
  // Both option words are checked before anything is opened.
  if (legacy.not_an_option) {
    const std::size_t j = *legacy.not_an_option;
    throw stop_code_1(free_form::records_of({"Option word " + std::to_string(j + 1) + " \"" +
                                             std::string(Word::of(words[j]).trimmed()) + "\" is not one of " +
                                             four_word_options()}));
  }
  // With "-inp a -par b" both files are opened in turn, so a missing "a" stops the run even though
  // "b" is the one used.
  for (const Word& name : legacy.parameter_files) open_parameter_file(units, name);
  return {legacy.outname, legacy.outflag};
}

}  // namespace strandor
