#include "fit/command.hpp"

#include <optional>
#include <ostream>

#include "files/file_identity.hpp"
#include "files/output_file.hpp"
#include "fit/command_line.hpp"
#include "fit/fitter.hpp"
#include "fit/report.hpp"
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
  files::check_run_files(inputs, outputs);
}

// The run's two outputs, both made before the fit and before either is put
// in place, so that one that cannot be written leaves the other unwritten
// too. The report goes to standard error without --report, the parameter
// file to standard output without -o.
struct Outputs {
  std::optional<files::OutputFile> report;
  std::optional<files::OutputFile> parameters;

  Outputs(const FitRequest& request, std::ostream& out) {
    if (request.report) report.emplace(files::RunFile{"report file", *request.report});
    parameters.emplace(files::RunFile{"parameter file", request.output.value_or(kStandardOutput)}, out);
  }

  void write(const std::string& report_text, const std::string& parameter_file) {
    if (report) report->sink().add(report_text);
    parameters->sink().add(parameter_file);
    // Every byte written before either file is put in place: a write that
    // fails (a full disk) leaves both as they were. The commit of a file
    // whose bytes did not all go out throws, naming it and the reason, and
    // leaves it as it was.
    for (files::OutputFile* file : {report ? &*report : nullptr, &*parameters})
      if (file && file->way() != files::OutputWay::kStandardOutput && file->sink().flush() != 0) file->commit();
    if (report) report->commit();
    parameters->commit();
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
    const FitResult result = fit_structure(input, request.fit);
    const bool named = request.output && *request.output != kStandardOutput;
    const std::string text = report_text(result, input, named ? *request.output : "");
    outputs.write(text, result.parameter_file);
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
