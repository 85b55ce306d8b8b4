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

}  // namespace

Stop missing_parameter_file_stop() { return stop_code_1(fixed::write_record(kMissingFile.view(), {}) + "\n"); }

OptionKind option_kind(const Word& word, bool loc_allowed) {
  if (word[0] != '-') return OptionKind::kNone;
  const std::string_view letters = word.view().substr(1, 3);
  if (letters == "inp" || letters == "par" || (loc_allowed && letters == "loc")) return OptionKind::kInput;
  if (letters == "out" || letters == "pdb") return OptionKind::kOutput;
  return OptionKind::kNone;
}

CommandLineResult interpret_command_line(const std::vector<std::string>& words, Units& units) {
  CommandLineResult r;
  std::vector<Word> val1;
  for (const std::string& w : words) val1.push_back(Word::of(w));
  switch (words.size()) {
    case 0:
      open_parameter_file(units, Word::of(kDefaultParameterFileName));
      break;
    case 1:
      open_parameter_file(units, val1[0]);
      break;
    case 2:
      switch (option_kind(val1[0], true)) {
        case OptionKind::kInput:
          open_parameter_file(units, val1[1]);
          break;
        case OptionKind::kOutput:
          r.outname = val1[1];
          r.outflag = 1;
          break;
        case OptionKind::kNone:
          break;
      }
      break;
    case 4:
      // Both option words are checked before anything is opened.
      for (std::size_t j : {0u, 2u})
        if (option_kind(val1[j], false) == OptionKind::kNone)
          throw stop_code_1(free_form::records_of(
              {"Option word " + std::to_string(j + 1) + " \"" + std::string(val1[j].trimmed()) +
               "\" is not one of -inp, -par, -out, -pdb"}));
      for (std::size_t j : {0u, 2u}) {
        if (option_kind(val1[j], false) == OptionKind::kInput) {
          open_parameter_file(units, val1[j + 1]);
        } else {
          r.outname = val1[j + 1];
          r.outflag = 1;
        }
      }
      break;
    default:
      // Other counts are read but not interpreted.
      break;
  }
  return r;
}

}  // namespace strandor
