#include "fit/command.hpp"

#include <optional>
#include <ostream>

#include "files/file_identity.hpp"
#include "files/output_file.hpp"
#include "fit/command_line.hpp"
#include "fit/fitter.hpp"
#include "fit/report.hpp"
#include "fit/standard_file.hpp"
#include "fit/structure.hpp"

namespace strandor::fit {

namespace {

// "-o -": the parameter file to standard output, as without -o.
constexpr const char* kStandardOutput = "-";

// The files a run reads and writes, judged by the files the names reach.
void check_run_files(const FitRequest& request) {
  std::vector<files::RunFile> inputs = {{"structure file", *request.structure}};
  if (request.pairs) inputs.push_back({"pair list", *request.pairs});
  inputs.push_back({"template file", request.fit.template_path});
  std::vector<files::RunFile> outputs;
  if (request.report) outputs.push_back({"report file", *request.report});
  if (request.output && *request.output != kStandardOutput) outputs.push_back({"parameter file", *request.output});
  if (request.standard) outputs.push_back({"standard parameter file", *request.standard});
  files::check_run_files(inputs, outputs);
}

// --standard alone asks for the analysis, not for a fit.
bool fits(const FitRequest& request) { return !request.standard || request.output || request.report; }

// The run's outputs, all made before the fit and before any is put in
// place, so that one that cannot be written leaves the others unwritten too.
// The report goes to standard error without --report, the parameter file to
// standard output without -o; a run that only analyses (--standard alone)
// writes the standard parameter file and nothing else.
struct Outputs {
  std::optional<files::OutputFile> report;
  std::optional<files::OutputFile> parameters;
  std::optional<files::OutputFile> standard;

  Outputs(const FitRequest& request, std::ostream& out) {
    if (fits(request)) {
      if (request.report) report.emplace(files::RunFile{"report file", *request.report});
      parameters.emplace(files::RunFile{"parameter file", request.output.value_or(kStandardOutput)}, out);
    }
    if (request.standard) standard.emplace(files::RunFile{"standard parameter file", *request.standard});
  }

  // The texts of the files made; a text for a file not made is not written.
  void write(const std::string& report_text, const std::string& parameter_file, const std::string& standard_text) {
    if (report) report->sink().add(report_text);
    if (parameters) parameters->sink().add(parameter_file);
    if (standard) standard->sink().add(standard_text);
    files::OutputFile* const all[] = {report ? &*report : nullptr, parameters ? &*parameters : nullptr,
                                      standard ? &*standard : nullptr};
    // Every byte written before any file is put in place: a write that
    // fails (a full disk) leaves them all as they were. The commit of a file
    // whose bytes did not all go out throws, naming it and the reason, and
    // leaves it as it was.
    for (files::OutputFile* file : all)
      if (file && file->way() != files::OutputWay::kStandardOutput && file->sink().flush() != 0) file->commit();
    for (files::OutputFile* file : all)
      if (file) file->commit();
  }
};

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
    check_run_files(request);
    Outputs outputs(request, out);
    const StructureInput input = read_structure(*request.structure, request.pairs, request.read);
    const std::string standard = request.standard ? standard_parameter_file(input) : std::string();
    if (!fits(request)) {
      outputs.write("", "", standard);
      return kFitOk;
    }
    const FitResult result = fit_structure(input, request.fit);
    const bool named = request.output && *request.output != kStandardOutput;
    const std::string text = report_text(result, input, named ? *request.output : "");
    outputs.write(text, result.parameter_file, standard);
    if (!request.report) err << text;
    else err << warnings(result, input);
  } catch (const files::FileCollision& e) {
    err << "strandor-fit: " << e.what() << "\n";
    return kFitInputError;
  } catch (const files::OutputFileError& e) {
    err << "strandor-fit: " << e.what() << "\n";
    return kFitInputError;
  } catch (const InputError& e) {
    err << "strandor-fit: " << e.what() << "\n";
    return kFitInputError;
  }
  return kFitOk;
}

}  // namespace strandor::fit
