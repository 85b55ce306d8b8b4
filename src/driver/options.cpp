/*
 * Reads the "--" words by one constant table and checks that the files they name do not collide.
 * take_options walks the line once, letting each row's `take` set its field of CommandWords and
 * leaving other words, in order, for the legacy reader. It then tests how the given options
 * combine, again from the rows. check_model_file_is_new works on that result, and picks the files
 * to compare by whether the model comes from a sequence, a step file or the legacy words. Refusals
 * from both leave as CommandLineRefusal.
 */
#include "driver/options.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include "assembly/file_names.hpp"
#include "driver/command_line.hpp"
#include "driver/parameter_file.hpp"
#include "driver/sequence_file.hpp"
#include "files/file_identity.hpp"

namespace strandor {

namespace {

// The values of --kind, in the order the help lists them, and what each sets.
constexpr std::string_view kKindWords[] = {"auto", "dna", "rna"};
// Matched to kKindWords by position, so a new kind goes at the same place in both arrays.
constexpr model::KindChoice kKinds[] = {model::KindChoice::kAuto, model::KindChoice::kDna, model::KindChoice::kRna};
// Compares the lengths alone; two entries swapped in one array would still compile and set the
// wrong kind.
static_assert(std::size(kKindWords) == std::size(kKinds));

// The forms --form names (forms/form.hpp lists the same, in this order).
constexpr std::string_view kFormWords[] = {"b-dna", "a-dna", "a-rna"};

// A function because the text takes in model::format_list(), which a literal in the constant table
// could not; the row holds a pointer to it.
std::string model_file_help() {
  return model::format_list() +
         ";\n- is mmCIF on standard output (with --sequence or\n"
         "--steps); beside legacy words, after the legacy files";
}

// What an option goes with.
constexpr std::string_view kWithModel[] = {"--model"};
constexpr std::string_view kWithSequence[] = {"--sequence"};
// One of the two is enough: goes_with is met by whichever of its names was given.
constexpr std::string_view kWithANewDoor[] = {"--sequence", "--steps"};

// Adding an option is a row here and, where it sets something new, a field
// of CommandWords that its `take` sets and the run reads. A flag needs a
// name, its help and its take; an option with a value names the value
// (Takes::kValue, `value`, `missing`) or lists the values it takes
// (Takes::kChoice); a list repeats (Repeat::kMany) and its take appends;
// an option valid only beside another names it (or the few of which it
// needs one) in `goes_with`. The help, the refusals and the usage lines
// follow from the row.
constexpr Option kOptions[] = {
    {.name = "--sequence",
     .takes = Takes::kValue,
     .value = "S",
     .missing = "the bases of strand I",
     .goes_with = kWithModel,
     .instead_of_legacy = true,
     .help = "build the model of the duplex whose strand I is S,\n"
             "5' to 3', one letter a pair (A C G T U, either\n"
             "case), instead of the legacy words; no legacy file\n"
             "is written",
     .take = [](CommandWords& c, const std::string& s) { c.sequence.sequence = s; }},
    {.name = "--partner",
     .takes = Takes::kValue,
     .value = "P",
     .missing = "the bases of strand II",
     .goes_with = kWithSequence,
     .help = "strand II, 5' to 3', as long as S (default: the\n"
             "Watson-Crick complement of S, of its kind)",
     .take = [](CommandWords& c, const std::string& p) { c.sequence.partner = p; }},
    {.name = "--form",
     .takes = Takes::kChoice,
     .choices = kFormWords,
     .goes_with = kWithSequence,
     .help = "the helix's pairs and steps, measured on the fibre\n"
             "models (default: a-rna when a strand is RNA, else\n"
             "b-dna)",
     .take = [](CommandWords& c, const std::string& form) { c.sequence.form = form; }},
    {.name = "--pair",
     .takes = Takes::kValue,
     .value = "K=NAME",
     .missing = "K=NAME (a pair's position along S and a name)",
     .repeat = Repeat::kMany,
     .goes_with = kWithSequence,
     .help = "pair K (1-based along S) is the named pair NAME:\n"
             "wobble, sheared, imino, hoogsteen, reverse-hoogsteen,\n"
             "reverse-wc, or a Leontis-Westhof family in strand\n"
             "order (cWW, tHS, ...); once for each named pair",
     .take = [](CommandWords& c, const std::string& pair) { c.sequence.pairs.push_back(pair); }},
    {.name = "--step-table",
     .takes = Takes::kValue,
     .value = "FILE",
     .missing = "a file name",
     .goes_with = kWithSequence,
     .help = "the steps from FILE instead of the form's: rows\n"
             "'AA shift slide rise tilt roll twist' in the\n"
             "standard frame; ten unique steps suffice",
     .take = [](CommandWords& c, const std::string& file) { c.sequence.step_table = file; }},
    {.name = "--steps",
     .takes = Takes::kValue,
     .value = "FILE",
     .missing = "a file name",
     .goes_with = kWithModel,
     .instead_of_legacy = true,
     .help = "build the model from FILE, base-pair and step\n"
             "parameters in the standard reference frame (the\n"
             "field's bp_step.par), instead of the legacy words;\n"
             "no legacy file is written",
     .take = [](CommandWords& c, const std::string& file) { c.steps = file; }},
    {.name = "--model",
     .takes = Takes::kValue,
     .value = "FILE",
     .missing = "a file name",
     .help = "write the model as a standard file, chains A and B:",
     .take =
         [](CommandWords& c, const std::string& file) {
           // "-" has no extension to tell a format from, so it is taken before format_of is asked,
           // and its format is fixed as mmCIF.
           if (file == model::kStandardOutputName) {
             c.model.file = file;
             c.model.format = model::ModelFormat::kMmcif;
             return;
           }
           // The format is settled before either field is set, so a refused name leaves the
           // request as it was.
           const std::optional<model::ModelFormat> format = model::format_of(file);
           if (!format)
             throw CommandLineRefusal{"model file " + file + ": the name must end in " + model::accepted_extensions()};
           c.model.file = file;
           c.model.format = *format;
         },
     .more_help = model_file_help},
    {.name = "--parameters",
     .takes = Takes::kValue,
     .value = "FILE",
     .missing = "a file name",
     .goes_with = kWithSequence,
     .help = "also write the standard parameter file of the model\n"
             "built (edit it and build it with --steps FILE)",
     .take =
         [](CommandWords& c, const std::string& file) {
           // Refused while the line is being read, whether or not --model also names standard
           // output.
           if (file == model::kStandardOutputName)
             throw CommandLineRefusal{"--parameters needs a file name: standard output (-) is the model's alone"};
           c.sequence.parameters = file;
         }},
    {.name = "--kind",
     .takes = Takes::kChoice,
     .choices = kKindWords,
     .goes_with = kWithModel,
     .help = "molecule kind of the model's chains; auto (default):\n"
             "a strand with a U and no T is RNA, one with a T DNA,\n"
             "one with neither its partner's kind (else DNA; with\n"
             "--sequence, else the form's)",
     .take =
         [](CommandWords& c, const std::string& kind) {
           // The word's position picks the kind: "rna" is at 2 and gives kKinds[2], kRna. The
           // search cannot miss, because take_options has already matched the value against the
           // same kKindWords; a miss would index past the end.
           c.model.kind = kKinds[std::find(std::begin(kKindWords), std::end(kKindWords), kind) - std::begin(kKindWords)];
         }},
    {.name = "--bases-only",
     .repeat = Repeat::kMany,
     .goes_with = kWithModel,
     .help = "the model holds the bases and C1' only",
     .take = [](CommandWords& c, const std::string&) { c.model.bases_only = true; }},
    {.name = "--allow-open",
     .repeat = Repeat::kMany,
     .goes_with = kWithANewDoor,
     .help = "a model with a step left open ends the run with\n"
             "status 0 (without it: 3; the model is written and\n"
             "its open steps reported either way)",
     .take = [](CommandWords& c, const std::string&) { c.allow_open = true; }},
    {.name = "--help",
     .repeat = Repeat::kMany,
     .instead_of_run = true,
     .alias = "-h",
     .help = "this text",
     .take = [](CommandWords& c, const std::string&) { c.help = true; }},
    {.name = "--version",
     .repeat = Repeat::kMany,
     .instead_of_run = true,
     .help = "the version",
     .take = [](CommandWords& c, const std::string&) { c.version = true; }},
};

// Returns the first row whose name matches exactly, as a pointer into kOptions, so callers can
// subtract the table's start to get the row's index. Being constexpr, it also serves the
// compile-time check of the rows.
constexpr const Option* find_option(std::string_view name) {
  for (const Option& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

// Every row can be read and refused as the parser reads it.
constexpr bool rows_are_whole() {
  for (const Option& o : kOptions) {
    // A name without "--" would not be recognised by is_option_word and so could not be reached. A
    // second row with the same name fails here too, since find_option gives back the first one.
    if (o.name.substr(0, 2) != "--" || find_option(o.name) != &o || !o.take || o.help.empty()) return false;
    if (o.takes == Takes::kValue && (o.value.empty() || o.missing.empty())) return false;
    if (o.takes == Takes::kChoice && o.choices.empty()) return false;
    // take_options dereferences find_option(with) without a null test and relies on this. An
    // option that stands instead of a run is no use as a companion, because goes_with is not
    // tested once one is given.
    for (std::string_view with : o.goes_with)
      if (!find_option(with) || find_option(with)->instead_of_run) return false;
  }
  return true;
}
// Evaluated while compiling, so a row that is not whole stops the build and not a run.
static_assert(rows_are_whole());

// "--" alone counts and ends as an unknown option. "-", "-h" and "-inp" do not, which lets "-" be
// the value of --model and leaves the other two to the legacy words.
bool is_option_word(const std::string& w) { return w.size() >= 2 && w[0] == '-' && w[1] == '-'; }

// The files a run reads and the legacy files it writes, as the legacy words
// name them: every parameter file named (each is opened), the sequence
// file (whether the run is in sequence mode is not known yet), the
// template file; the coordinate file and the report.
struct RunFiles {
  std::vector<files::RunFile> inputs, outputs;
};

// Names are joined to `directory`; by the rule of std::filesystem's operator/, an absolute name
// replaces it. Each file carries its role beside the name as typed, for the message about a
// collision.
RunFiles run_files(const std::vector<std::string>& words, const std::filesystem::path& directory,
                   const std::string& template_path) {
  const LegacyWords legacy = read_legacy_words(words);
  auto file = [&](const char* role, const std::string& name) {
    return files::RunFile{role, name, directory / name};
  };
  RunFiles f;
  if (legacy.parameter_files.empty())  // the run reads unit 2 without an open
    f.inputs.push_back(file("parameter file", default_file_name(kParameterUnit)));
  for (const Word& w : legacy.parameter_files) f.inputs.push_back(file("parameter file", std::string(w.trimmed())));
  f.inputs.push_back(file("sequence file", kSequenceFileName));
  f.inputs.push_back(file("template file", template_path));
  f.outputs.push_back(file("coordinate file", std::string(legacy.outname.trimmed())));
  f.outputs.push_back(file("report file", kReportFileName));
  return f;
}

// "a, b or c".
std::string one_of(std::span<const std::string_view> choices) {
  std::string text;
  // The last of several items is joined with " or " and earlier ones with a comma: of auto, dna,
  // rna, k = 1 adds ", dna" and k = 2 adds " or rna". A single item stands alone.
  for (std::size_t k = 0; k < choices.size(); ++k)
    text.append(k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ").append(choices[k]);
  return text;
}

// "--sequence S": an option with its value's name.
std::string with_value(const Option& o) { return std::string(o.name) + (o.value.empty() ? "" : " ") + std::string(o.value); }

}  // namespace

std::span<const Option> option_table() { return kOptions; }

CommandWords take_options(const std::vector<std::string>& words) {
  CommandWords c;
  // One flag for each row of kOptions, at the row's index; the checks after the loop read it
  // through the same subtraction.
  bool given[std::size(kOptions)] = {};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!is_option_word(w)) {
      c.legacy.push_back(w);
      continue;
    }
    const Option* o = find_option(w);
    if (!o) throw CommandLineRefusal{"unknown option " + w + " (strandor --help lists the options)"};
    bool& seen = given[static_cast<std::size_t>(o - kOptions)];
    // Rows marked kMany pass here however often they are given.
    if (seen && o->repeat == Repeat::kOnce) throw CommandLineRefusal{w + " is given twice"};
    seen = true;
    std::string value;
    if (o->takes != Takes::kNothing) {
      const std::string missing = o->takes == Takes::kChoice ? one_of(o->choices) : std::string(o->missing);
      // A word beginning with "--" is not taken as a value, so "--model --kind" is refused for its
      // missing file name and does not write a file called "--kind".
      if (i + 1 >= words.size() || is_option_word(words[i + 1])) throw CommandLineRefusal{w + " needs " + missing};
      // Moving i on consumes the value, which would otherwise be read again as a legacy word.
      value = words[++i];
      if (o->takes == Takes::kValue && value.empty()) throw CommandLineRefusal{w + " needs " + missing};
      // An empty word for a choice ends here as well, being none of the row's choices.
      if (o->takes == Takes::kChoice && std::find(o->choices.begin(), o->choices.end(), value) == o->choices.end())
        throw CommandLineRefusal{w + " takes " + missing + ", not \"" + value + "\""};
    }
    // Comes after the value checks, so a `take` gets a value that is not empty, or one of its
    // choices, or an empty string for a flag.
    o->take(c, value);
  }
  // Worked out after the whole line is read, so an unknown option or a bad value is refused even
  // beside --help.
  c.instead_of_run = std::any_of(std::begin(kOptions), std::end(kOptions), [&](const Option& o) {
    return o.instead_of_run && given[static_cast<std::size_t>(&o - kOptions)];
  });
  // The rules on combinations are skipped from here on: "--kind dna --help" passes although
  // --model is absent.
  if (c.instead_of_run) return c;
  auto was_given = [&](const Option& o) { return given[static_cast<std::size_t>(&o - kOptions)]; };
  // Each given option is tested for its own companions only, and chains follow from that:
  // --partner asks for --sequence, and the row of --sequence in turn asks for --model.
  for (const Option& o : kOptions) {
    if (!was_given(o) || o.goes_with.empty()) continue;
    std::vector<std::string_view> needed;
    bool found = false;
    for (std::string_view with : o.goes_with) {
      const Option* other = find_option(with);
      found = found || was_given(*other);
      needed.push_back(with);
    }
    if (found) continue;
    std::vector<std::string> shown;
    for (std::string_view with : needed) shown.push_back(with_value(*find_option(with)));
    // The views point into the strings of `shown`, so they are made once it is full; growing it
    // afterwards could leave them dangling.
    std::vector<std::string_view> views(shown.begin(), shown.end());
    throw CommandLineRefusal{std::string(o.name) + " goes with " + one_of(views)};
  }
  // Holds the first given option that replaces the legacy words, in table order, so the message
  // names --sequence before --steps however they were typed. With both given and a legacy word as
  // well, the legacy word is refused first, since that test runs as soon as the first is found.
  const Option* door = nullptr;
  for (const Option& o : kOptions) {
    if (!o.instead_of_legacy || !was_given(o)) continue;
    if (door)
      throw CommandLineRefusal{with_value(*door) + " and " + with_value(o) +
                               " are two ways to give the model: give one of them"};
    door = &o;
    if (!c.legacy.empty())
      throw CommandLineRefusal{with_value(o) + " stands instead of the legacy words (a parameter file, -inp, -out): \"" +
                               c.legacy.front() + "\" cannot stand beside it"};
  }
  // With no such option the run is a legacy one, whose console text would mix with the model on
  // the same stream.
  if (!door && c.model.file == model::kStandardOutputName) {
    std::vector<std::string> doors;
    for (const Option& o : kOptions)
      if (o.instead_of_legacy) doors.push_back(with_value(o));
    std::vector<std::string_view> views(doors.begin(), doors.end());
    throw CommandLineRefusal{"--model - (standard output) goes with " + one_of(views) +
                             ": a run of the legacy words writes its console there"};
  }
  return c;
}

// An alias such as "-h" has a single dash, so take_options leaves it among the legacy words. It
// counts when it is the whole legacy line; "-h x" gives null and stays a legacy line.
const Option* alias_option(const std::vector<std::string>& legacy) {
  if (legacy.size() != 1) return nullptr;
  for (const Option& o : kOptions)
    if (!o.alias.empty() && legacy[0] == o.alias) return &o;
  return nullptr;
}

void check_model_file_is_new(const CommandWords& words, const std::filesystem::path& directory,
                             const std::string& template_path) {
  auto file = [&](const char* role, const std::string& name) {
    return files::RunFile{role, name, directory / name};
  };
  // An empty sequence means --sequence was not given, as take_options refuses an empty value. This
  // case comes before the early return for "-" below because --parameters may still write a file
  // when the model goes to standard output.
  if (!words.sequence.sequence.empty()) {
    std::vector<files::RunFile> inputs, outputs;
    if (!words.sequence.step_table.empty()) inputs.push_back(file("step table", words.sequence.step_table));
    inputs.push_back(file("template file", template_path));
    // Standard output is not a file, so "-" is left out; joined to `directory` it would be
    // compared as a file of that name.
    if (words.model.file != model::kStandardOutputName) outputs.push_back(file("model file", words.model.file));
    if (!words.sequence.parameters.empty())
      outputs.push_back(file("standard parameter file", words.sequence.parameters));
    try {
      files::check_run_files(inputs, outputs);
    } catch (const files::FileCollision& collision) {
      // Turned into the refusal type of the other command-line checks, so a caller has one type to
      // catch.
      throw CommandLineRefusal{collision.what()};
    }
    return;
  }
  // Without --sequence the model file is the one output checked here, so with none named, or with
  // "-", there is nothing to compare.
  if (words.model.file.empty() || words.model.file == model::kStandardOutputName) return;
  if (!words.steps.empty()) {
    try {
      // The last list is empty because such a run writes no legacy files; the two inputs are the
      // step file and the template file.
      files::check_output({"model file", words.model.file, directory / words.model.file},
                          {{"standard parameter file", words.steps, directory / words.steps},
                           {"template file", template_path, directory / template_path}},
                          {});
    } catch (const files::FileCollision& collision) {
      throw CommandLineRefusal{collision.what()};
    }
    return;
  }
  // In a legacy run the model must also differ from the coordinate file and the report, which the
  // same run writes.
  const RunFiles run = run_files(words.legacy, directory, template_path);
  try {
    files::check_output({"model file", words.model.file, directory / words.model.file}, run.inputs, run.outputs);
  } catch (const files::FileCollision& e) {
    throw CommandLineRefusal{e.what()};
  }
}

}  // namespace strandor
