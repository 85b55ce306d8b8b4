#include "driver/help.hpp"

#include <string_view>

#include "assembly/report_file.hpp"
#include "basepair/base_pair.hpp"
#include "driver/command_line.hpp"
#include "driver/options.hpp"
#include "driver/parameter_file.hpp"
#include "driver/sequence_file.hpp"
#include "textio/units.hpp"

namespace strandor {

namespace {

// An option's entry: its names from column 3, its help from column 27 (on
// the next line when the names reach that far), further help lines below.
constexpr std::size_t kHelpColumn = 26;

std::string entry(const std::string& names, std::string_view help) {
  std::string out = "  " + names;
  if (out.size() + 1 > kHelpColumn) {
    out += "\n";
    out.append(kHelpColumn, ' ');
  } else {
    out.resize(kHelpColumn, ' ');
  }
  for (std::size_t at = 0;;) {
    const std::size_t end = help.find('\n', at);
    out.append(help.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    out += "\n";
    if (end == std::string_view::npos) break;
    at = end + 1;
    out.append(kHelpColumn, ' ');
  }
  return out;
}

// The value as the help shows it: its name, or the choices "a|b|c".
std::string value_of(const Option& o) {
  if (o.takes != Takes::kChoice) return std::string(o.value);
  std::string text;
  for (std::string_view choice : o.choices) text.append(text.empty() ? "" : "|").append(choice);
  return text;
}

std::string with_value(const Option& o) {
  const std::string value = value_of(o);
  return std::string(o.name) + (value.empty() ? "" : " " + value);
}

// -inp|-par|-loc, or -inp, -par, -loc.
std::string legacy_names(const LegacyOption& o, std::string_view between) {
  std::string names;
  for (std::string_view letters : o.letters) names.append(names.empty() ? "-" : std::string(between) + "-").append(letters);
  if (!o.two_word_letters.empty()) names.append(between).append("-").append(o.two_word_letters);
  return names;
}

const LegacyOption& legacy_option(OptionKind kind) {
  for (const LegacyOption& o : kLegacyOptions)
    if (o.kind == kind) return o;
  return kLegacyOptions[0];
}

std::string usage_lines() {
  const LegacyOption& input = legacy_option(OptionKind::kInput);
  const LegacyOption& output = legacy_option(OptionKind::kOutput);
  std::string out = "Usage: strandor [" + std::string(input.file) + "]\n";
  for (const LegacyOption& o : kLegacyOptions)
    out += "       strandor " + legacy_names(o, "|") + " " + std::string(o.file) + "\n";
  out += "       strandor -" + std::string(input.letters[0]) + " " + std::string(input.file) + " -" +
         std::string(output.letters[0]) + " " + std::string(output.file) + "   (options in either order)\n";
  // An option that goes with none and stands for a run, with those that go
  // with it; then each that stands instead of the legacy words, with the
  // one it goes with and those that go with that one.
  for (const Option& lead : option_table()) {
    if (lead.instead_of_run || !lead.goes_with.empty()) continue;
    out += "       strandor [legacy words] " + with_value(lead);
    for (const Option& o : option_table())
      if (o.goes_with == lead.name && !o.instead_of_legacy) out += " [" + with_value(o) + "]";
    out += "\n";
  }
  for (const Option& instead : option_table()) {
    if (!instead.instead_of_legacy) continue;
    out += "       strandor " + with_value(instead);
    for (const Option& lead : option_table()) {
      if (lead.name != instead.goes_with) continue;
      out += " " + with_value(lead);
      for (const Option& o : option_table())
        if (o.goes_with == lead.name && &o != &instead && !o.instead_of_legacy) out += " [" + with_value(o) + "]";
    }
    out += "\n";
  }
  std::string instead;
  for (const Option& o : option_table()) {
    if (!o.instead_of_run) continue;
    instead.append(instead.empty() ? "" : " | ").append(o.name);
    if (!o.alias.empty()) instead.append(" | ").append(o.alias);
  }
  if (!instead.empty()) out += "       strandor " + instead + "\n";
  return out;
}

std::string legacy_option_lines() {
  std::string two_word_only;
  for (const LegacyOption& o : kLegacyOptions)
    if (!o.two_word_letters.empty()) two_word_only.append(two_word_only.empty() ? "-" : ", -").append(o.two_word_letters);
  std::string out = "Options (by their letters 2 to 4" +
                    (two_word_only.empty() ? std::string() : "; " + two_word_only + " only in the two-word form") +
                    "):\n";
  for (const LegacyOption& o : kLegacyOptions) {
    std::string help(o.help);
    if (o.default_file) help += std::string(" (default ") + o.default_file + ")";
    out += entry(legacy_names(o, ", ") + " FILE", help);
  }
  return out;
}

std::string option_lines() {
  std::string out = "Options beginning with \"--\" (anywhere on the line):\n";
  for (const Option& o : option_table()) {
    std::string names(o.name);
    if (!o.alias.empty()) names.append(", ").append(o.alias);
    const std::string value = value_of(o);
    if (!value.empty()) names += " " + value;
    std::string help(o.help);
    if (o.more_help) help.append("\n").append(o.more_help());
    out += entry(names, help);
  }
  return out;
}

}  // namespace

std::string help_text(const std::string& template_path) {
  return usage_lines() +
         "\n"
         "Builds an all-atom model of a DNA or RNA double helix from the parameter file\n"
         "(default " +
         std::string(kDefaultParameterFileName) + "): a base sequence (read from " + kSequenceFileName +
         ") with a table\n"
         "of the sixteen dinucleotide steps, or one record per base pair.\n"
         "With --steps, it builds the model file alone from base-pair and step\n"
         "parameters in the standard reference frame (Olson et al. 2001), the\n"
         "convention of the field's published tables and analyses.\n"
         "\n" +
         legacy_option_lines() + "\n" + option_lines() +
         "\n"
         "Files read:    the parameter file, " +
         kSequenceFileName +
         " (sequence mode),\n"
         "               the standard parameter file (with --steps, instead of both),\n"
         "               the template data file " +
         template_path +
         "\n"
         "Files written: the coordinate file, " +
         kReportFileName +
         " (report),\n"
         "               the model file (with --model),\n"
         "               that alone with --steps,\n"
         "               " +
         default_file_name(kDiagnosticUnit) + " (only when a base has too few atoms for its plane)\n";
}

}  // namespace strandor
