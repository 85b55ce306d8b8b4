#include "fit/command.hpp"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "fit/command_line.hpp"
#include "fit/fitter.hpp"
#include "fit/report.hpp"
#include "fit/standard_file.hpp"
#include "fit/structure.hpp"

namespace strandor::fit {

namespace {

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
  FitRequest request;
  try {
    request = parse_command_line(words, template_path);
  } catch (const UsageError& e) {
    err << "strandor-fit: " << e.what() << "\n" << "Try 'strandor-fit --help'.\n";
    return kFitUsageError;
  }
  if (request.help) {
    out << usage_text(template_path);
    return kFitOk;
  }
  try {
    if (request.standard) check_standard_file(request);
    const StructureInput input = read_structure(*request.structure, request.pairs, request.read);
    // --standard alone asks for the analysis, not for a fit.
    if (request.standard && !request.output && !request.report) {
      write_standard_file(request, standard_parameter_file(input));
      return kFitOk;
    }
    const std::string standard = request.standard ? standard_parameter_file(input) : std::string();
    const FitResult result = fit_structure(input, request.fit);
    const std::string text = report_text(result, input);
    if (request.standard) write_standard_file(request, standard);
    if (request.report) write_whole(*request.report, text);
    if (request.output) write_whole(*request.output, result.parameter_file);
    else out << result.parameter_file;
    if (!request.report) err << text;
  } catch (const InputError& e) {
    err << "strandor-fit: " << e.what() << "\n";
    return kFitInputError;
  }
  return kFitOk;
}

}  // namespace strandor::fit
