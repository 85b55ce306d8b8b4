/*
 * Turns the words of a command line into a FitRequest and builds the help text, both from one
 * table of options. An entry holds the option's names, the label of its value, its help and the
 * function that stores the value in the request, so an option added to the table is parsed and
 * listed without further code. Words not in the table are the structure file or an error. Refusals
 * are thrown as UsageError, which fit_command turns into a message and the usage status.
 */
#include "fit/command_line.hpp"

#include <algorithm>
#include <string_view>

namespace strandor::fit {

namespace {

// Splits at the first "=": "CBV=C" stores C under CBV, while "=C", "CBV" and "A=G=C" are refused.
// The letter's case counts. The length is tested before letter[0] is looked up.
void set_map(FitRequest& request, const std::string& v) {
  const std::size_t eq = v.find('=');
  const std::string letter = eq == std::string::npos ? "" : v.substr(eq + 1);
  if (eq == 0 || eq == std::string::npos || letter.size() != 1 ||
      std::string("AGCUT").find(letter[0]) == std::string::npos)
    throw UsageError("--map takes RESIDUE=LETTER with a letter A, G, C, U or T");
  request.read.letter_of[v.substr(0, eq)] = letter[0];
}

void set_nyopt(FitRequest& request, const std::string& v) {
  if (v != "0" && v != "1") throw UsageError("--nyopt takes 0 or 1");
  request.fit.nyopt = v == "1" ? 1 : 0;
}

// The help column: an option's help starts there, each of its lines.
constexpr std::size_t kHelpColumn = 22;

// Where an option's help names the template file's default path.
constexpr std::string_view kTemplatesMark = "{templates}";

// Splits at line feeds and keeps empty lines: "a\nb" gives two lines, and an empty text gives one
// empty line, so an option without help would still get its label printed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Matches the whole word, so "--map=CBV=C" is not found and ends as an unknown option. The pointer
// stays good because the table is static.
const FitOption* option_named(const std::string& word) {
  for (const FitOption& option : fit_command_options())
    if (std::find(option.names.begin(), option.names.end(), word) != option.names.end()) return &option;
  return nullptr;
}

}  // namespace

// Built once, at the first call, and listed by the help in this order. An empty value label does
// more than shape the help: it tells the parser that the option takes no word after it.
const std::vector<FitOption>& fit_command_options() {
  static const std::vector<FitOption> options = {
      {{"-o", "--output"}, "FILE", "write the parameter file to FILE (default, or -: standard output)",
       [](FitRequest& r, const std::string& v) { r.output = v; }},
      {{"--standard"}, "FILE",
       "write the structure's own base-pair and step parameters in the\n"
       "standard reference frame to FILE (bp_step.par, four decimals);\n"
       "alone, without -o or --report, no fit is made",
       [](FitRequest& r, const std::string& v) { r.standard = v; }},
      {{"--pairs"}, "FILE",
       "the pairs, one a line: CHAIN:RESIDUE CHAIN:RESIDUE [FAMILY]\n"
       "(FAMILY as a parameter file writes it, e.g. A G H ST)",
       [](FitRequest& r, const std::string& v) { r.pairs = v; }},
      {{"--map"}, "RES=LETTER", "read residue RES as base LETTER (e.g. --map CBV=C)", set_map},
      {{"--report"}, "FILE", "write the report to FILE (default: standard error)",
       [](FitRequest& r, const std::string& v) { r.report = v; }},
      {{"--nyopt"}, "0|1", "pair-frame reference atoms: 1 C1' (default), 0 C8/C6", set_nyopt},
      {{"--templates"}, "FILE", "the template data file (default {templates})",
       [](FitRequest& r, const std::string& v) { r.fit.template_path = v; }},
      {{"-h", "--help"}, "", "this text", [](FitRequest& r, const std::string&) { r.help = true; }},
  };
  return options;
}

std::string usage_text(const std::string& template_path) {
  std::string text =
      "Usage: strandor-fit [OPTIONS] STRUCTURE-FILE\n"
      "\n"
      "Fits the direct-mode parameters with which strandor rebuilds the structure\n"
      "(PDB or mmCIF): its two chains paired antiparallel, or the pairs of a pair list.\n"
      "\n";
  for (const FitOption& option : fit_command_options()) {
    std::string lead = "  ";
    for (std::size_t n = 0; n < option.names.size(); ++n) lead += (n ? ", " : "") + option.names[n];
    if (!option.value.empty()) lead += " " + option.value;
    // A label that leaves less than two blanks before the column stands on
    // a line of its own.
    if (lead.size() + 2 > kHelpColumn) {
      text += lead + "\n";
      lead.clear();
    }
    std::string help = option.help;
    // Replaced in a copy, before the split into lines, so the shared table keeps its mark for the
    // next call.
    if (const std::size_t at = help.find(kTemplatesMark); at != std::string::npos)
      help.replace(at, kTemplatesMark.size(), template_path);
    for (const std::string& line : lines_of(help)) {
      // Pads the label on the first line; lead is cleared afterwards, so later lines start with 22
      // blanks. "  -o, --output FILE" has 19 characters and gets three more.
      lead.resize(kHelpColumn, ' ');
      text += lead + line + "\n";
      lead.clear();
    }
  }
  return text;
}

FitRequest parse_command_line(const std::vector<std::string>& words, const std::string& template_path) {
  FitRequest request;
  request.fit.template_path = template_path;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (const FitOption* option = option_named(w)) {
      if (option->value.empty()) {
        option->set(request, "");
      } else {
        if (i + 1 >= words.size()) throw UsageError(w + " needs a value");
        // The next word is taken whatever it looks like, which lets "-o -" through; the increment
        // keeps it from being read again as an option or structure file.
        option->set(request, words[++i]);
      }
      // Help ends the parse at once: later words go unchecked and no structure file is needed, but
      // a bad word before it has already thrown.
      if (request.help) return request;
    } else if (!w.empty() && w[0] == '-' && w != "-") {
      throw UsageError("unknown option " + w);
    } else if (request.structure) {
      throw UsageError("one structure file only");
    } else {
      request.structure = w;
    }
  }
  if (!request.structure) throw UsageError("no structure file");
  return request;
}

}  // namespace strandor::fit
