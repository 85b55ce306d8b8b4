// The command-line words that begin with "--": one table of them, from
// which their reading and their help are both made. They are taken out of
// the line before the rest is read as the legacy command line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/helix_model.hpp"
#include "model/model_file.hpp"
#include "textio/error.hpp"

namespace strandor {

struct ModelRequest {
  std::string file;  // empty: no model file
  model::ModelFormat format = model::ModelFormat::kMmcif;
  model::KindChoice kind = model::KindChoice::kAuto;
  bool bases_only = false;
};

// What --sequence and the options beside it ask for, as given.
struct SequenceWords {
  std::string sequence;                // strand I (--sequence); empty: not given
  std::optional<std::string> partner;  // strand II (--partner)
  std::string form;                    // --form; empty: by the strands' kinds
  std::vector<std::string> pairs;      // each --pair K=NAME, in their order
  std::string step_table;              // --step-table FILE, or empty
  std::string parameters;              // --parameters FILE, or empty
};

struct CommandWords {
  ModelRequest model;
  // The standard parameter file the model is built from (--steps), or empty.
  std::string steps;
  SequenceWords sequence;
  // A model with an open step ends the run with 0 (--allow-open), not 3.
  bool allow_open = false;
  bool help = false;
  bool version = false;
  // An option given that stands instead of a run (Option::instead_of_run).
  bool instead_of_run = false;
  // The words left, in their order, for the legacy command line.
  std::vector<std::string> legacy;
};

// A command line the program refuses before it writes anything.
// what(): one line, without its line feed.
class CommandLineRefusal : public Error {
 public:
  using Error::Error;
};

// What follows an option's name on the line.
enum class Takes {
  kNothing,  // a flag
  kValue,    // the next word; an empty one counts as missing
  kChoice,   // the next word, one of the row's choices
};

// How often an option may stand on the line.
enum class Repeat {
  kOnce,  // a second one is refused ("--model is given twice")
  kMany,  // every one is taken, in its order: a flag given again changes
          // nothing, a list (K=NAME pairs) gains one item each time
};

// One option: how it is written, what its help says, and what it sets.
struct Option {
  std::string_view name;  // "--model"
  Takes takes = Takes::kNothing;
  std::string_view value = {};    // the value's name in the help and in "goes with" ("FILE")
  std::string_view missing = {};  // a missing value: "NAME needs <missing>" (kValue)
  std::span<const std::string_view> choices = {};  // kChoice, in the order the help lists them
  Repeat repeat = Repeat::kOnce;
  // The options of which it needs one on the same line, or none: without
  // them this one is refused ("--kind goes with --model FILE", "--allow-open
  // goes with --sequence S or --steps FILE").
  std::span<const std::string_view> goes_with = {};
  // Instead of a run: the checks of the other options and of the files are
  // not made (--help, --version).
  bool instead_of_run = false;
  // Instead of the legacy words: beside it the line holds no word that is
  // not an option or an option's value, nor another such option (--sequence,
  // --steps). The model file "-" (standard output) goes with one of them.
  bool instead_of_legacy = false;
  // A legacy line of this one word alone means the option ("-h").
  std::string_view alias = {};
  std::string_view help;  // its lines, parted by '\n'
  // Sets what the option sets from its value (empty for a flag), refusing
  // a value it cannot take with CommandLineRefusal.
  void (*take)(CommandWords& words, const std::string& value) = nullptr;
  // Lines of the help made from another table, or null.
  std::string (*more_help)() = nullptr;
};

// The options, in the order the help lists them.
std::span<const Option> option_table();

// Takes the "--" words out of the line. Throws CommandLineRefusal for an
// unknown "--" word, an option without its value, a bad value, a repeated
// option, an option without one it goes with, a legacy word beside an
// option that stands instead of them, two such options, and the model file
// "-" without one.
CommandWords take_options(const std::vector<std::string>& words);

// The option whose alias is the legacy line's one word, or null.
const Option* alias_option(const std::vector<std::string>& legacy);

// Refuses a model file that is one of the run's other files, judged by the
// files the names reach (links followed, hard links the same file): the
// files it reads (the parameter files the legacy words name, the sequence
// file, the template file) and the legacy files it writes (the coordinate
// file, the report). Names are taken in `directory`; the message names
// both files ("model file m.cif is the template file DataSet.dat of this
// run (the same file through a link)"). With --steps: the standard parameter
// file and the template file. With --sequence: the model file and the
// standard parameter file written (--parameters) against each other, the
// step table and the template file. The model file "-" is standard output
// and collides with nothing.
void check_model_file_is_new(const CommandWords& words, const std::filesystem::path& directory,
                             const std::string& template_path);

}  // namespace strandor
