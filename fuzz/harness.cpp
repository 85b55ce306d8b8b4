/*
 * Runs one fuzz input through the program inside this process and aborts at the first output that
 * breaks a rule. run_and_check empties a scratch directory that lasts as long as the process,
 * writes the input files there and calls strandor::run with its two streams captured. It then
 * judges the exit status, looks for non-finite numbers in whatever was written, and goes on to the
 * model file or the legacy files, returning early for kinds of run that owe no legacy files. The
 * checkers report through finding, which does not return, so code after a check may rely on what
 * it established.
 */
#include "harness.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/pdb.hpp>

#include "driver/run.hpp"
#include "words.hpp"

namespace fs = std::filesystem;

namespace strandor::fuzz {

namespace {

// The lambda runs on the first call only, so later runs share one directory and must clear it
// themselves. mkdtemp overwrites the six X characters in place, which is why the pattern is a
// modifiable string.
const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "strandor-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

// A file that cannot be opened gives an empty string, not an error, so callers either test that
// the file exists or have a check that fails on empty text. Binary mode keeps the line ends as
// written.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ends in abort so that the fuzzer records the input as a crash; the message is flushed first
// because abort need not flush streams.
[[noreturn]] void finding(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "FINDING: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes from 0x80 up become where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A final line feed ends the last line and does not start another: "a\nb\n" gives "a" and "b", and
// "a\n\n" gives "a" and an empty line. Empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// An Fw.d field as the program writes it: blanks, an optional minus, digits,
// a point and d digits, finite. Asterisks are reported by the caller.
bool well_formed_real(const std::string& field, std::size_t decimals) {
  // With three decimals, "  -1.250" passes: two blanks, the minus at index 2, one digit, the point
  // at index 4, then exactly three characters, all digits.
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i < field.size() && field[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) ++i;
  // At least one digit must stand before the point, so ".250" is refused.
  if (i == digits || i >= field.size() || field[i] != '.') return false;
  ++i;
  if (field.size() - i != decimals) return false;
  for (; i < field.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(field[i]))) return false;
  return std::isfinite(std::strtod(field.c_str(), nullptr));
}

// Checks the coordinate file; returns whether a coordinate was written as
// asterisks.
bool check_coordinate_file(const std::string& text) {
  // The empty test comes first because back() needs a character; once past it, lines holds at
  // least one entry and lines.back() below is valid.
  if (text.empty() || text.back() != '\n') finding("coordinate file does not end with a line feed");
  const std::vector<std::string> lines = lines_of(text);
  if (lines.back() != "END") finding("coordinate file does not end with END");
  bool lost = false;
  // The bound leaves out the last line, already known to be END. A file holding only END passes
  // with no records.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& r = lines[i];
    // "ATOM", 9X, A4, A3, 2X, I4, 4X, 3F8.3
    if (r.size() != 54 || r.compare(0, 4, "ATOM") != 0 || r.compare(4, 9, std::string(9, ' ')) != 0 ||
        r.compare(20, 2, "  ") != 0 || r.compare(26, 4, "    ") != 0)
      finding("malformed ATOM record", r);
    // The fields start at 4+9+4+3+2+4+4 = 30, then 38 and 46, and end at 54, the length checked
    // above, so substr stays inside the record.
    for (std::size_t f = 0; f < 3; ++f) {
      const std::string field = r.substr(30 + 8 * f, 8);
      if (field == std::string(8, '*')) {
        // Asterisks are not a finding here, because whether they are allowed depends on the exit
        // status, which the caller knows.
        lost = true;
        continue;
      }
      if (!well_formed_real(field, 3)) finding("malformed coordinate", r);
    }
  }
  return lost;
}

// The report begins with its heading and ends with a line feed.
void check_report(const std::string& text) {
  // rfind with position 0 matches only at the very start. Empty text, as slurp gives for a missing
  // report, fails this test first, so back() is not reached.
  if (text.rfind("Sequence of Generated Nucleotides:\n", 0) != 0 || text.back() != '\n')
    finding("malformed report");
}

// The model file: read back by gemmi, two chains, finite coordinates, and
// one standard-error line for each open step it records.
void check_model_file(const fs::path& file, const std::string& err) {
  gemmi::Structure st;
  std::string text = slurp(file);
  try {
    const std::string ext = lower(file.extension().string());
    st = ext == ".pdb" || ext == ".ent" ? gemmi::read_pdb_string(text, file.string())
                                        : gemmi::make_structure(gemmi::cif::read_string(text));
  } catch (const std::exception& e) {
    finding("model file not read back", e.what());
  }
  // A helix of no pairs has no strands, and its model file no atoms.
  const bool empty = text.find("ATOM") == std::string::npos;
  if (empty) {
    // Either form is accepted for a helix without pairs: no model, or a single model without
    // chains.
    if (!(st.models.empty() || (st.models.size() == 1 && st.models[0].chains.empty())))
      finding("model file without atoms but with chains");
    return;
  }
  if (st.models.size() != 1 || st.models[0].chains.size() != 2) finding("model file without its two chains");
  for (const gemmi::Chain& c : st.models[0].chains)
    for (const gemmi::Residue& r : c.residues)
      for (const gemmi::Atom& a : r.atoms)
        if (!std::isfinite(a.pos.x) || !std::isfinite(a.pos.y) || !std::isfinite(a.pos.z))
          finding("non-finite coordinate in the model file");
  std::size_t recorded = 0, reported = 0;
  for (std::size_t at = 0; (at = text.find("OPEN STEP:", at)) != std::string::npos; ++at) ++recorded;
  // For a file that is not PDB, the length of the open-step table replaces the count of text
  // matches; if the table is absent, the text count stands.
  if (file.extension() != ".pdb" && file.extension() != ".ent") {
    const gemmi::cif::Document doc = gemmi::cif::read_string(text);
    gemmi::cif::Block block = doc.blocks.at(0);
    if (const gemmi::cif::Table t = block.find("_strandor_open_step.", {"id"}); t.ok()) recorded = t.length();
  }
  for (std::size_t at = 0; (at = err.find("open step: ", at)) != std::string::npos; ++at) ++reported;
  if (recorded != reported) finding("open steps in the model file and on standard error differ");
}

}  // namespace

const std::string& test_templates() {
  static const std::string text = slurp(STRANDOR_FUZZ_TEMPLATES);
  return text;
}

// Row k pairs first letter k / 4 with second letter k % 4, so k = 6 gives "C G" with the values
// that begin -2.00, 8.00, 31.00. The order of kValues therefore matters.
std::string step_table() {
  static const char* const kValues[16] = {
      "    0.00    0.00   36.00    0.00    0.00    3.38", "    2.00    4.00   32.00    0.10   -0.50    3.30",
      "   -1.00    6.00   34.00    0.00    0.20    3.40", "    0.50   -2.00   38.00   -0.30    0.00    3.36",
      "    3.00    0.00   35.00    0.00   -1.00    3.20", "    0.00    0.00   36.00    0.00    0.00    3.38",
      "   -2.00    8.00   31.00    0.40    0.40    3.50", "    1.00    1.00   36.50    0.00    0.00    3.38",
      "    0.00   10.00   30.00    0.00   -1.50    3.10", "    4.00   -3.00   33.00    0.20    0.00    3.38",
      "    0.00    0.00   36.00    0.00    0.00    3.38", "   -3.00    5.00   33.00    0.00    0.40    3.10",
      "    0.00    0.00   20.00    1.00    1.00    3.60", "    6.00    6.00   40.00    0.00    0.00    3.00",
      "    0.00   -6.00   36.00   -1.00    0.00    3.38", "    0.00    0.00   36.00    0.00    0.00    3.38"};
  const char letters[4] = {'A', 'C', 'G', 'T'};
  std::string out;
  for (int k = 0; k < 16; ++k)
    out += std::string{letters[k / 4], ' ', letters[k % 4]} + "       " + kValues[k] + "\n";
  return out;
}

void run_and_check(const Inputs& inputs) {
  const fs::path& dir = work_dir();
  std::error_code ec;
  // Files left by the previous run would otherwise pass for output of this one in the existence
  // checks below.
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path(), ec);
  std::string all_inputs;
  // all_inputs gathers names, contents and command words, so that "nan" or "inf" merely echoed
  // from the input is not taken for a computed number.
  for (const auto& [name, content] : inputs.files) {
    std::ofstream(dir / name, std::ios::binary) << content;
    all_inputs += name + "\n" + content + "\n";
  }
  for (const std::string& w : inputs.words) all_inputs += w + "\n";

  // The template path points into the directory just emptied, so the input files have to bring
  // their own DataSet.dat if the run is to find one.
  strandor::RunOptions options{(dir / "DataSet.dat").string(), dir};
  std::ostringstream out, err;
  const int status = strandor::run(inputs.words, options, out, err);

  // 3 is the model-file runs' open step (--steps, --sequence), which
  // --allow-open turns into 0.
  const auto said = [&](const char* word) {
    return std::find(inputs.words.begin(), inputs.words.end(), word) != inputs.words.end();
  };
  const bool open_step_status = (said("--steps") || said("--sequence")) && !said("--allow-open");
  switch (status) {
    case 0: case 1: case 2: case 24: case 29: case 64: break;
    case 3:
      if (open_step_status) break;
      [[fallthrough]];
    default: finding("undocumented exit status", std::to_string(status));
  }

  // Every file the run left, and the console.
  std::vector<std::pair<std::string, std::string>> outputs{{"standard output", out.str()},
                                                           {"standard error", err.str()}};
  // This also picks up the input files, which cannot raise a false finding because their text is
  // in all_inputs.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) outputs.emplace_back(e.path().filename().string(), slurp(e.path()));
  const std::string inputs_lower = lower(all_inputs);
  for (const auto& [name, text] : outputs) {
    const std::string t = lower(text);
    for (const char* word : {"nan", "inf"})
      if (t.find(word) != std::string::npos && inputs_lower.find(word) == std::string::npos)
        finding("non-finite number written", name);
  }

  const Words words = split_words(inputs.words);
  if (status == 0 && words.help) return;
  // A run beyond the legacy limits says so in a note at the start of a line
  // (a refused word quoted in a message may hold the same words).
  const std::string& err_text = err.str();
  const std::string note = "model beyond the legacy files (";
  const bool model_only = err_text.rfind(note, 0) == 0 || err_text.find("\n" + note) != std::string::npos;
  // A model file is written, whole, by every run that ends well.
  if (!words.model.empty() && (status == 0 || fs::is_regular_file(dir / words.model)) &&
      !std::any_of(inputs.files.begin(), inputs.files.end(), [&](const auto& f) { return f.first == words.model; })) {
    // The outer condition lets in status 0 or an existing file, so this fires only on status 0
    // with no file. A model name that is also an input file is left out, since its presence would
    // prove nothing.
    if (!fs::is_regular_file(dir / words.model)) finding("exit 0 without the model file", words.model);
    check_model_file(dir / words.model, err.str());
  }
  if (model_only) {
    if (status != 0) finding("a model-only run that did not end with 0");
    return;
  }
  // A --steps run writes its model file and nothing else (also with an open
  // step, status 3), or, refused, nothing at all.
  if (!words.steps.empty()) {
    for (const char* legacy_file : {"allatoms.pdb", "double.hlx"})
      if (fs::exists(dir / legacy_file) &&
          !std::any_of(inputs.files.begin(), inputs.files.end(), [&](const auto& f) { return f.first == legacy_file; }))
        finding("a --steps run wrote a legacy file", legacy_file);
    // Statuses other than 0 and 3 count as a refusal here, and a refusal must leave no model file
    // behind.
    if (status != 0 && status != 3 && !words.model.empty() && fs::exists(dir / words.model) &&
        !std::any_of(inputs.files.begin(), inputs.files.end(), [&](const auto& f) { return f.first == words.model; }))
      finding("a refused --steps run wrote its model file", words.model);
    return;
  }

  // The coordinate file: the name of the last output option of a two- or
  // four-word command line, else allatoms.pdb.
  std::string coordinate_name = "allatoms.pdb";
  const std::size_t n = words.legacy.size();
  // Words are taken as option and value pairs, and a later match overwrites an earlier one: "-pdb
  // a -out b" gives b.
  for (std::size_t i = 0; (n == 2 || n == 4) && i + 1 < n; i += 2) {
    const std::string& w = words.legacy[i];
    if (w.size() >= 4 && w[0] == '-' && (w.compare(1, 3, "out") == 0 || w.compare(1, 3, "pdb") == 0))
      coordinate_name = words.legacy[i + 1];
  }
  // Cutting must come before trimming: 78 characters, two blanks and an "x" are cut to 80, and the
  // blanks this exposes are then dropped, leaving 78.
  if (coordinate_name.size() > 80) coordinate_name.resize(80);
  while (!coordinate_name.empty() && coordinate_name.back() == ' ') coordinate_name.pop_back();

  // When the input supplied a file of this name, a failed run may have left it untouched, so its
  // contents are not judged in that case.
  const bool held_input = std::any_of(inputs.files.begin(), inputs.files.end(),
                                      [&](const auto& f) { return f.first == coordinate_name; });
  if (status == 0 && words.legacy.size() == 1 && words.legacy[0] == "-h") return;
  if (status == 0) {
    if (!fs::is_regular_file(dir / coordinate_name)) finding("exit 0 without a coordinate file", coordinate_name);
    if (check_coordinate_file(slurp(dir / coordinate_name))) finding("exit 0 with lost coordinates");
    check_report(slurp(dir / "double.hlx"));
  } else if (!held_input && fs::is_regular_file(dir / coordinate_name)) {
    const std::string text = slurp(dir / coordinate_name);
    // A coordinate file is only ever written whole, after every pair.
    if (!text.empty() && status != 2) {
      // Lost coordinates are accepted only together with status 1 and the message on standard
      // error; either one alone is a finding.
      const bool lost = check_coordinate_file(text);
      if (lost && (status != 1 || err.str().find("could not be written") == std::string::npos))
        finding("lost coordinates not reported");
    }
  }
}

}  // namespace strandor::fuzz
