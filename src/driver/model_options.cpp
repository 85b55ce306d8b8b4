/*
 * Splits the command line into the "--" options and the words left for the legacy reader, then
 * guards the run's other files against the model file. take_new_options goes over the words once
 * and refuses bad input by throwing CommandLineRefusal. check_model_file_is_new takes its result,
 * asks read_legacy_words which files the remaining words name and compares paths; it must run
 * before the model file is opened for writing.
 */
#include "driver/model_options.hpp"

#include <system_error>

#include "assembly/report_file.hpp"
#include "driver/command_line.hpp"
#include "driver/parameter_file.hpp"

namespace strandor {

namespace {

// A bare "--" counts too and ends as an unknown option, while "-inp" or a single "-" does not and
// may serve as a value.
bool is_new_word(const std::string& w) { return w.size() >= 2 && w[0] == '-' && w[1] == '-'; }

// The parameter file and the coordinate file the legacy words name.
struct LegacyFiles {
  std::string parameter;
  std::string coordinate;
};

LegacyFiles legacy_files(const std::vector<std::string>& words) {
  const LegacyWords legacy = read_legacy_words(words);
  // Without a parameter file named, the run reads unit 2 without an open.
  return {legacy.parameter_files.empty() ? default_file_name(kParameterUnit)
                                         : std::string(legacy.parameter_files.back().trimmed()),
          std::string(legacy.outname.trimmed())};
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // This finds one file under two names, such as a link, but needs files that exist. For a file
  // not yet written the code below compares resolved paths, and if resolving fails, the paths as
  // text with "." and ".." folded.
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ec);
  if (ec) return a.lexically_normal() == b.lexically_normal();
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, ec);
  if (ec) return a.lexically_normal() == b.lexically_normal();
  return ca == cb;
}

}  // namespace

CommandWords take_new_options(const std::vector<std::string>& words) {
  CommandWords c;
  // Needed beside the stored kind because "--kind auto" stores what is already the default and
  // would otherwise look as if it had not been given.
  bool kind_given = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!is_new_word(w)) {
      c.legacy.push_back(w);
      continue;
    }
    // Moves i past the value so that the loop does not read it again as a word. w was bound before
    // that and still names the option in later messages. In "--model --kind" the second word is no
    // value, so --model is refused.
    auto value = [&](const char* what) {
      if (i + 1 >= words.size() || is_new_word(words[i + 1]))
        throw CommandLineRefusal{w + " needs " + what};
      return words[++i];
    };
    if (w == "--help") {
      c.help = true;
    } else if (w == "--version") {
      c.version = true;
    } else if (w == "--model") {
      if (!c.model.file.empty()) throw CommandLineRefusal{"--model is given twice"};
      std::string file = value("a file name");
      // An empty name must not get through, since an empty file means that no model was asked for,
      // both in the repeat test above and in later checks.
      if (file.empty()) throw CommandLineRefusal{"--model needs a file name"};
      const std::optional<model::ModelFormat> format = model::format_of(file);
      if (!format)
        throw CommandLineRefusal{"model file " + file + ": the name must end in " + model::kAcceptedExtensions};
      c.model.file = std::move(file);
      c.model.format = *format;
    } else if (w == "--kind") {
      if (kind_given) throw CommandLineRefusal{"--kind is given twice"};
      kind_given = true;
      const std::string kind = value("auto, dna or rna");
      if (kind == "auto")
        c.model.kind = model::KindChoice::kAuto;
      else if (kind == "dna")
        c.model.kind = model::KindChoice::kDna;
      else if (kind == "rna")
        c.model.kind = model::KindChoice::kRna;
      else
        throw CommandLineRefusal{"--kind takes auto, dna or rna, not \"" + kind + "\""};
    } else if (w == "--bases-only") {
      c.model.bases_only = true;
    } else {
      throw CommandLineRefusal{"unknown option " + w + " (strandor --help lists the options)"};
    }
  }
  // Tested after the loop so that --kind may stand before --model. With --help or --version a
  // stray model option is let pass.
  if (c.model.file.empty() && !c.help && !c.version) {
    if (kind_given) throw CommandLineRefusal{"--kind goes with --model FILE"};
    if (c.model.bases_only) throw CommandLineRefusal{"--bases-only goes with --model FILE"};
  }
  return c;
}

void check_model_file_is_new(const CommandWords& words, const std::filesystem::path& directory) {
  if (words.model.file.empty()) return;
  const LegacyFiles legacy = legacy_files(words.legacy);
  // When the name is an absolute path, the / operator drops the directory and keeps the name
  // alone.
  const std::filesystem::path model = directory / words.model.file;
  const std::pair<const std::string*, const char*> others[] = {
      {&legacy.parameter, "the parameter file"},
      {&legacy.coordinate, "the coordinate file"},
  };
  for (const auto& [name, what] : others)
    if (same_file(model, directory / *name))
      throw CommandLineRefusal{"model file " + words.model.file + " is " + what + " of this run"};
  // The report's name is fixed, so it is compared whatever the legacy words say.
  if (same_file(model, directory / kReportFileName))
    throw CommandLineRefusal{"model file " + words.model.file + " is the report file of this run"};
}

}  // namespace strandor
