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
constexpr model::KindChoice kKinds[] = {model::KindChoice::kAuto, model::KindChoice::kDna, model::KindChoice::kRna};
static_assert(std::size(kKindWords) == std::size(kKinds));

// Adding an option is a row here and, where it sets something new, a field
// of CommandWords that its `take` sets and the run reads. A flag needs a
// name, its help and its take; an option with a value names the value
// (Takes::kValue, `value`, `missing`) or lists the values it takes
// (Takes::kChoice); a list repeats (Repeat::kMany) and its take appends;
// an option valid only beside another names it in `goes_with`. The help,
// the refusals and the usage lines follow from the row.
constexpr Option kOptions[] = {
    {.name = "--model",
     .takes = Takes::kValue,
     .value = "FILE",
     .missing = "a file name",
     .help = "also write the model as a standard file, chains A and B:",
     .take =
         [](CommandWords& c, const std::string& file) {
           const std::optional<model::ModelFormat> format = model::format_of(file);
           if (!format)
             throw CommandLineRefusal{"model file " + file + ": the name must end in " + model::accepted_extensions()};
           c.model.file = file;
           c.model.format = *format;
         },
     .more_help = model::format_list},
    {.name = "--steps",
     .takes = Takes::kValue,
     .value = "FILE",
     .missing = "a file name",
     .goes_with = "--model",
     .instead_of_legacy = true,
     .help = "build the model from FILE, base-pair and step\n"
             "parameters in the standard reference frame (the\n"
             "field's bp_step.par), instead of the legacy words;\n"
             "no legacy file is written",
     .take = [](CommandWords& c, const std::string& file) { c.steps = file; }},
    {.name = "--kind",
     .takes = Takes::kChoice,
     .choices = kKindWords,
     .goes_with = "--model",
     .help = "molecule kind of the model's chains; auto (default):\n"
             "a strand with a U and no T is RNA, one with a T DNA,\n"
             "one with neither its partner's kind (else DNA)",
     .take =
         [](CommandWords& c, const std::string& kind) {
           c.model.kind = kKinds[std::find(std::begin(kKindWords), std::end(kKindWords), kind) - std::begin(kKindWords)];
         }},
    {.name = "--bases-only",
     .repeat = Repeat::kMany,
     .goes_with = "--model",
     .help = "the model holds the bases and C1' only",
     .take = [](CommandWords& c, const std::string&) { c.model.bases_only = true; }},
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

constexpr const Option* find_option(std::string_view name) {
  for (const Option& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

// Every row can be read and refused as the parser reads it.
constexpr bool rows_are_whole() {
  for (const Option& o : kOptions) {
    if (o.name.substr(0, 2) != "--" || find_option(o.name) != &o || !o.take || o.help.empty()) return false;
    if (o.takes == Takes::kValue && (o.value.empty() || o.missing.empty())) return false;
    if (o.takes == Takes::kChoice && o.choices.empty()) return false;
    if (!o.goes_with.empty() && (!find_option(o.goes_with) || find_option(o.goes_with)->instead_of_run)) return false;
  }
  return true;
}
static_assert(rows_are_whole());

bool is_option_word(const std::string& w) { return w.size() >= 2 && w[0] == '-' && w[1] == '-'; }

// The files a run reads and the legacy files it writes, as the legacy words
// name them: every parameter file named (each is opened), the sequence
// file (whether the run is in sequence mode is not known yet), the
// template file; the coordinate file and the report.
struct RunFiles {
  std::vector<files::RunFile> inputs, outputs;
};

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
  for (std::size_t k = 0; k < choices.size(); ++k)
    text.append(k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ").append(choices[k]);
  return text;
}

}  // namespace

std::span<const Option> option_table() { return kOptions; }

CommandWords take_options(const std::vector<std::string>& words) {
  CommandWords c;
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
    if (seen && o->repeat == Repeat::kOnce) throw CommandLineRefusal{w + " is given twice"};
    seen = true;
    std::string value;
    if (o->takes != Takes::kNothing) {
      const std::string missing = o->takes == Takes::kChoice ? one_of(o->choices) : std::string(o->missing);
      if (i + 1 >= words.size() || is_option_word(words[i + 1])) throw CommandLineRefusal{w + " needs " + missing};
      value = words[++i];
      if (o->takes == Takes::kValue && value.empty()) throw CommandLineRefusal{w + " needs " + missing};
      if (o->takes == Takes::kChoice && std::find(o->choices.begin(), o->choices.end(), value) == o->choices.end())
        throw CommandLineRefusal{w + " takes " + missing + ", not \"" + value + "\""};
    }
    o->take(c, value);
  }
  c.instead_of_run = std::any_of(std::begin(kOptions), std::end(kOptions), [&](const Option& o) {
    return o.instead_of_run && given[static_cast<std::size_t>(&o - kOptions)];
  });
  if (!c.instead_of_run)
    for (const Option& o : kOptions) {
      if (!given[static_cast<std::size_t>(&o - kOptions)] || o.goes_with.empty()) continue;
      const Option* needed = find_option(o.goes_with);
      if (!given[static_cast<std::size_t>(needed - kOptions)])
        throw CommandLineRefusal{std::string(o.name) + " goes with " + std::string(needed->name) +
                                 (needed->value.empty() ? "" : " ") + std::string(needed->value)};
    }
  if (!c.instead_of_run)
    for (const Option& o : kOptions)
      if (o.instead_of_legacy && given[static_cast<std::size_t>(&o - kOptions)] && !c.legacy.empty())
        throw CommandLineRefusal{std::string(o.name) + " " + std::string(o.value) +
                                 " stands instead of the legacy words (a parameter file, -inp, -out): \"" +
                                 c.legacy.front() + "\" cannot stand beside it"};
  return c;
}

const Option* alias_option(const std::vector<std::string>& legacy) {
  if (legacy.size() != 1) return nullptr;
  for (const Option& o : kOptions)
    if (!o.alias.empty() && legacy[0] == o.alias) return &o;
  return nullptr;
}

void check_model_file_is_new(const CommandWords& words, const std::filesystem::path& directory,
                             const std::string& template_path) {
  if (words.model.file.empty()) return;
  if (!words.steps.empty()) {
    try {
      files::check_output({"model file", words.model.file, directory / words.model.file},
                          {{"standard parameter file", words.steps, directory / words.steps},
                           {"template file", template_path, directory / template_path}},
                          {});
    } catch (const files::FileCollision& collision) {
      throw CommandLineRefusal{collision.what()};
    }
    return;
  }
  const RunFiles run = run_files(words.legacy, directory, template_path);
  try {
    files::check_output({"model file", words.model.file, directory / words.model.file}, run.inputs, run.outputs);
  } catch (const files::FileCollision& e) {
    throw CommandLineRefusal{e.what()};
  }
}

}  // namespace strandor
