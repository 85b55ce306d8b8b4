/*
 * Builds the help text as one string from the option tables and a few fixed paragraphs. Small
 * helpers turn a table row into its names, its value or its bracketed form. Larger ones loop over
 * kLegacyOptions or option_table() to make the usage lines and the option lists, and help_text
 * joins these in their printed order. A new table row therefore shows up in the usage and the
 * lists by itself, while the prose in help_text has to be edited by hand.
 */
#include "driver/help.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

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

// Lays out one option; the help is broken just where it holds a line feed, so the tables must
// supply lines that already fit beside the indent.
std::string entry(const std::string& names, std::string_view help) {
  std::string out = "  " + names;
  // One more is counted for the blank that must part names from help. Names of 23 characters make
  // 25 with the indent and stay on the line; 24 make 26 and push the help to the next line.
  if (out.size() + 1 > kHelpColumn) {
    out += "\n";
    out.append(kHelpColumn, ' ');
  } else {
    out.resize(kHelpColumn, ' ');
  }
  // The test for leaving stands in the middle, after the piece is written, so an empty help still
  // ends its line and the last piece gets no indent after it.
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
  // An option that is no choice shows its value text as the table gives it; callers test the
  // result for empty and then add no blank after the name.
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
  // The letters for the two-word form come last and use the same separator; a row without them,
  // such as the output row, ends after its two common names.
  if (!o.two_word_letters.empty()) names.append(between).append("-").append(o.two_word_letters);
  return names;
}

const LegacyOption& legacy_option(OptionKind kind) {
  for (const LegacyOption& o : kLegacyOptions)
    if (o.kind == kind) return o;
  // Reached for a kind without a row, such as kNone; the callers here ask for kInput and kOutput,
  // which both have one.
  return kLegacyOptions[0];
}

// The relation is read one way: it asks whether o's own list holds the name, not whether the named
// option lists o.
bool goes_with(const Option& o, std::string_view name) {
  return std::find(o.goes_with.begin(), o.goes_with.end(), name) != o.goes_with.end();
}

// "[--pair K=NAME]..." for a list, "[--form b-dna|a-dna|a-rna]" else.
std::string optional_word(const Option& o) {
  // A repeatable option that takes no value gets no dots, since the dots stand for further values.
  return "[" + with_value(o) + "]" + (o.repeat == Repeat::kMany && o.takes != Takes::kNothing ? "..." : "");
}

// "       strandor WORD WORD ...", wrapped before column 80 under the first
// word after the program's name.
std::string usage_line(const std::string& lead, const std::vector<std::string>& words) {
  constexpr std::size_t kWidth = 79;
  // Two strings grow together: out is the whole text, line just the row being filled, whose length
  // decides the next break. The lead is placed before any width test, so it is never wrapped.
  std::string out = "       strandor " + lead, line = out;
  const std::size_t indent = std::string("       strandor ").size() + 2;
  for (const std::string& w : words) {
    // The 1 is the blank before the word. On a row of 70 characters a word of 8 ends at 79 and
    // fits; a word of 9 goes to a new row.
    if (line.size() + 1 + w.size() > kWidth) {
      out += "\n" + std::string(indent, ' ') + w;
      line = std::string(indent, ' ') + w;
    } else {
      out += " " + w;
      line += " " + w;
    }
  }
  return out + "\n";
}

// Each option that stands instead of the legacy words, with the one it goes
// with and every option that goes with either.
std::string door_lines() {
  std::string out;
  for (const Option& door : option_table()) {
    if (!door.instead_of_legacy) continue;
    // The door and its partners go into the lead without brackets, which marks them as required;
    // the options that may join them follow in brackets.
    std::string lead = with_value(door);
    std::vector<std::string> words;
    for (std::string_view with : door.goes_with) {
      for (const Option& o : option_table())
        if (o.name == with) lead += " " + with_value(o);
    }
    for (const Option& o : option_table()) {
      // Another door cannot stand beside this one, and an option that replaces the run has its own
      // line from instead_of_run_line.
      if (o.instead_of_legacy || o.instead_of_run) continue;
      bool beside = goes_with(o, door.name);
      // An option counts as usable here when it goes with the door itself or with one of the
      // door's partners, so options tied to the partner alone are listed too.
      for (std::string_view with : door.goes_with) beside = beside || goes_with(o, with);
      if (beside) words.push_back(optional_word(o));
    }
    out += usage_line(lead, words);
  }
  // Each usage line starts with seven blanks. "Usage:" takes the place of the first six and leaves
  // the seventh as the gap, so the first line keeps its alignment with the others.
  out.replace(0, 6, "Usage:");
  return out;
}

// Joins the names and aliases of the options that replace a run into one line of alternatives.
// With no such option it returns an empty string, so both callers can append it without a test.
std::string instead_of_run_line() {
  std::string instead;
  for (const Option& o : option_table()) {
    if (!o.instead_of_run) continue;
    instead.append(instead.empty() ? "" : " | ").append(o.name);
    if (!o.alias.empty()) instead.append(" | ").append(o.alias);
  }
  return instead.empty() ? std::string() : "       strandor " + instead + "\n";
}

// The legacy door's forms, then each option that goes with none and is
// given beside the legacy words, with those that go with it.
std::string legacy_usage_lines() {
  const LegacyOption& input = legacy_option(OptionKind::kInput);
  const LegacyOption& output = legacy_option(OptionKind::kOutput);
  std::string out = "Usage: strandor [" + std::string(input.file) + "]\n";
  for (const LegacyOption& o : kLegacyOptions)
    out += "       strandor " + legacy_names(o, "|") + " " + std::string(o.file) + "\n";
  // The four-word form is shown with the first letters of each row, "-inp" and "-out", because
  // "-loc" is not accepted in it.
  out += "       strandor -" + std::string(input.letters[0]) + " " + std::string(input.file) + " -" +
         std::string(output.letters[0]) + " " + std::string(output.file) + "   (options in either order)\n";
  for (const Option& lead : option_table()) {
    // An option with an empty goes_with list leads a line of its own; one that depends on another
    // is shown in brackets behind its lead instead.
    if (lead.instead_of_run || !lead.goes_with.empty()) continue;
    out += "       strandor [legacy words] " + with_value(lead);
    // Options that stand instead of the legacy words are left out even when they go with the lead,
    // as this line begins with those words.
    for (const Option& o : option_table())
      if (goes_with(o, lead.name) && !o.instead_of_legacy) out += " " + optional_word(o);
    out += "\n";
  }
  return out + instead_of_run_line();
}

std::string legacy_option_lines() {
  // Collected in a pass of its own because the heading, written before the entries, has to name
  // these letters; with the present table that is "-loc".
  std::string two_word_only;
  for (const LegacyOption& o : kLegacyOptions)
    if (!o.two_word_letters.empty()) two_word_only.append(two_word_only.empty() ? "-" : ", -").append(o.two_word_letters);
  std::string out = "Options (by their letters 2 to 4" +
                    (two_word_only.empty() ? std::string() : "; " + two_word_only + " only in the two-word form") +
                    "):\n";
  for (const LegacyOption& o : kLegacyOptions) {
    std::string help(o.help);
    // A null default_file means the row has no default to show, and it must be tested before it is
    // appended as text.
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
    // more_help may be unset, so it is tested before the call. Its text follows a line feed, which
    // makes entry start it on a new line under the help column.
    if (o.more_help) help.append("\n").append(o.more_help());
    out += entry(names, help);
  }
  return out;
}

}  // namespace

std::string help_text(const std::string& template_path) {
  // The door forms come first and supply the "Usage:" heading that instead_of_run_line continues;
  // legacy_usage_lines writes a second heading of its own. The paragraphs are broken by hand, and
  // nothing wraps them again after a file name or the template path is put in, so a longer name
  // makes a longer line.
  return door_lines() + instead_of_run_line() +
         "\n"
         "Builds an all-atom model of a DNA or RNA double helix and writes the model\n"
         "file alone: from strand I's sequence (and, as asked, strand II's, named\n"
         "non-canonical pairs, the helical form or a table of steps), or from base-pair\n"
         "and step parameters in the standard reference frame (Olson et al. 2001), the\n"
         "convention of the field's published tables and analyses.\n"
         "\n" +
         option_lines() +
         "\n"
         "Exit status of --sequence and --steps: 0 the model written; 1 refused, with\n"
         "one line on standard error that says what and where, nothing written; 2 an\n"
         "output that cannot be written; 3 the model written with a step left open\n"
         "(each reported on standard error), unless --allow-open.\n"
         "\n"
         "The legacy door, compatible with earlier scripts and files: the parameter\n"
         "file and the sequence file of the working directory, the coordinate file,\n"
         "the report and the console listing, byte for byte.\n"
         "\n" +
         legacy_usage_lines() +
         "\n"
         "Builds an all-atom model of a DNA or RNA double helix from the parameter file\n"
         "(default " +
         std::string(kDefaultParameterFileName) + "): a base sequence (read from " + kSequenceFileName +
         ") with a table\n"
         "of the sixteen dinucleotide steps, or one record per base pair.\n"
         "\n" +
         legacy_option_lines() +
         "\n"
         "Files read:    the parameter file, " +
         kSequenceFileName +
         " (sequence mode),\n"
         "               with --sequence or --steps neither but the step table\n"
         "               (--step-table) or the standard parameter file (--steps),\n"
         "               the template data file " +
         template_path +
         "\n"
         "Files written: the coordinate file, " +
         kReportFileName +
         " (report),\n"
         "               the model file (with --model),\n"
         "               that alone with --sequence or --steps (with --parameters,\n"
         "               also the standard parameter file),\n"
         "               " +
         default_file_name(kDiagnosticUnit) + " (only when a base has too few atoms for its plane)\n";
}

}  // namespace strandor
