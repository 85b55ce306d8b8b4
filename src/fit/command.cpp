#include "fit/command.hpp"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "fit/fitter.hpp"
#include "fit/report.hpp"
#include "fit/structure.hpp"

namespace strandor::fit {

namespace {

std::string usage(const std::string& template_path) {
  return "Usage: strandor-fit [OPTIONS] STRUCTURE-FILE\n"
         "\n"
         "Fits the direct-mode parameters with which strandor rebuilds the structure\n"
         "(PDB or mmCIF): its two chains paired antiparallel, or the pairs of a pair list.\n"
         "\n"
         "  -o, --output FILE   write the parameter file to FILE (default: standard output)\n"
         "  --pairs FILE        the pairs, one a line: CHAIN:RESIDUE CHAIN:RESIDUE [FAMILY]\n"
         "                      (FAMILY as a parameter file writes it, e.g. A G H ST)\n"
         "  --map RES=LETTER    read residue RES as base LETTER (e.g. --map CBV=C)\n"
         "  --report FILE       write the report to FILE (default: standard error)\n"
         "  --nyopt 0|1         pair-frame reference atoms: 1 C1' (default), 0 C8/C6\n"
         "  --templates FILE    the template data file (default " +
         template_path +
         ")\n"
         "  -h, --help          this text\n";
}

// Writes a file whole: to a scratch name beside it, then renamed.
void write_whole(const std::string& path, const std::string& text) {
  const std::string scratch = path + ".strandor-fit-partial";
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(scratch, ec);
      throw InputError("cannot write " + path);
    }
  }
  std::error_code ec;
  std::filesystem::rename(scratch, path, ec);
  if (ec) {
    std::filesystem::remove(scratch, ec);
    throw InputError("cannot write " + path);
  }
}

}  // namespace

int fit_command(const std::vector<std::string>& words, const std::string& template_path, std::ostream& out,
                std::ostream& err) {
  std::optional<std::string> structure, output, pairs, report;
  FitOptions options;
  options.template_path = template_path;
  ReadOptions read_options;
  auto bad = [&](const std::string& what) {
    err << "strandor-fit: " << what << "\n" << "Try 'strandor-fit --help'.\n";
    return kFitUsageError;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= words.size()) return std::nullopt;
      return words[++i];
    };
    if (w == "-h" || w == "--help") {
      out << usage(template_path);
      return kFitOk;
    }
    if (w == "-o" || w == "--output" || w == "--pairs" || w == "--report" || w == "--map" || w == "--nyopt" ||
        w == "--templates") {
      const std::optional<std::string> v = value();
      if (!v) return bad(w + " needs a value");
      if (w == "-o" || w == "--output") output = *v;
      else if (w == "--pairs") pairs = *v;
      else if (w == "--report") report = *v;
      else if (w == "--templates") options.template_path = *v;
      else if (w == "--nyopt") {
        if (*v != "0" && *v != "1") return bad("--nyopt takes 0 or 1");
        options.nyopt = *v == "1" ? 1 : 0;
      } else {
        const std::size_t eq = v->find('=');
        const std::string letter = eq == std::string::npos ? "" : v->substr(eq + 1);
        if (eq == 0 || eq == std::string::npos || letter.size() != 1 ||
            std::string("AGCUT").find(letter[0]) == std::string::npos)
          return bad("--map takes RESIDUE=LETTER with a letter A, G, C, U or T");
        read_options.letter_of[v->substr(0, eq)] = letter[0];
      }
    } else if (!w.empty() && w[0] == '-' && w != "-") {
      return bad("unknown option " + w);
    } else if (structure) {
      return bad("one structure file only");
    } else {
      structure = w;
    }
  }
  if (!structure) return bad("no structure file");
  try {
    const StructureInput input = read_structure(*structure, pairs, read_options);
    const FitResult result = fit_structure(input, options);
    const std::string text = report_text(result, input);
    if (report) write_whole(*report, text);
    if (output) write_whole(*output, result.parameter_file);
    else out << result.parameter_file;
    if (!report) err << text;
  } catch (const InputError& e) {
    err << "strandor-fit: " << e.what() << "\n";
    return kFitInputError;
  }
  return kFitOk;
}

}  // namespace strandor::fit
