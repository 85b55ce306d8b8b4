#include "driver/steps_run.hpp"

#include <fstream>
#include <ostream>
#include <sstream>

#include "basepair/template_library.hpp"
#include "driver/model_output.hpp"
#include "model/standard_templates.hpp"
#include "standard/errors.hpp"
#include "standard/parameter_file.hpp"
#include "textio/units.hpp"

namespace strandor {

namespace {

// A parameter file larger than this is not one (a million pairs take 100 MB).
constexpr std::streamsize kLargestFile = std::streamsize{256} << 20;

// What ends a --steps run before anything is written: one line for
// standard error and the status.
struct Refusal {
  std::string what;
  int status = kExitStopCode1;
};

std::string read_steps_file(const std::filesystem::path& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Refusal{"cannot open the standard parameter file " + name};
  std::string text;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (static_cast<std::streamsize>(text.size()) > kLargestFile)
      throw Refusal{"the standard parameter file " + name + " is larger than 256 MiB"};
  }
  if (in.bad()) throw Refusal{"cannot read the standard parameter file " + name};
  return text;
}

// A stop's text on one line: its standard-error lines, or its console
// records where it has none of its own beyond the status.
std::string one_line(const Stop& stop) {
  std::string text = stop.error() == "1\n" || stop.error().empty() ? stop.console() : stop.error();
  std::string line;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part);) {
    const std::size_t first = part.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line += (line.empty() ? "" : "; ") + part.substr(first);
  }
  return line;
}

TemplateSlots load_template_file(const RunOptions& options) {
  Units units(options.directory);
  if (!units.open_existing(kTemplateUnit, options.template_path))
    throw Refusal{"cannot open the template file " + options.template_path};
  units.close(kTemplateUnit);
  TemplateSlots slots;
  try {
    load_templates(units, options.template_path, slots);
  } catch (const Stop& stop) {
    units.close_all_quietly();
    throw Refusal{"template file " + options.template_path + ": " + one_line(stop), stop.status()};
  }
  units.close_all_quietly();
  return slots;
}

// Every letter of the table has a template.
void check_letters(const standard::ParameterTable& table, const model::StandardTemplates& templates,
                   const std::string& file) {
  for (const standard::ParameterRow& row : table.rows)
    for (char letter : {row.base1, row.base2})
      if (const std::optional<std::string> why = templates.missing(letter))
        throw Refusal{standard::ParameterFileError(file, row.line, "pair name",
                                                   "'" + row.name() + "': " + std::string(1, letter) +
                                                       " has no template (" + *why + ")")
                          .what()};
}

}  // namespace

int run_steps(const CommandWords& command, const RunOptions& options, std::ostream& out, std::ostream& err) {
  std::string notes;
  try {
    const std::string& file = command.steps;
    standard::ParameterTable table;
    try {
      table = standard::read_parameter_file(read_steps_file(options.directory / file, file), file);
    } catch (const standard::ParameterFileError& e) {
      throw Refusal{e.what()};
    }
    const model::StandardTemplates templates(load_template_file(options));
    check_letters(table, templates, file);
    BuiltModel built = build_model([&] { return model::standard_model(table, templates, command.model.kind); },
                                   command.model, options.directory);
    if (std::optional<Stop> failed = write_model(std::move(built), command.model, options.directory, notes)) {
      err << "strandor: " << failed->error() << notes;
      return failed->status();
    }
  } catch (const Refusal& refusal) {
    err << "strandor: " << refusal.what << "\n";
    return refusal.status;
  }
  out.flush();
  err << notes;
  return kExitNormal;
}

}  // namespace strandor
