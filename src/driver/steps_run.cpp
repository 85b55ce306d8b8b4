/*
 * Builds a model from a standard parameter file: the table is read, its letters are checked
 * against the templates, and finish_model_run builds and writes the rest. The parameter file comes
 * first, so its errors are reported before those of the template file. Every RunRefusal ends as
 * one error line and its status.
 */
#include "driver/steps_run.hpp"

#include <ostream>

#include "driver/model_run.hpp"
#include "model/standard_templates.hpp"
#include "standard/errors.hpp"
#include "standard/parameter_file.hpp"

namespace strandor {

namespace {

// Every letter of the table has a template.
void check_letters(const standard::ParameterTable& table, const model::StandardTemplates& templates,
                   const std::string& file) {
  // Stops at the first letter without a template, in row order, and words it as an error of the
  // parameter file so that the user gets the line to look at.
  for (const standard::ParameterRow& row : table.rows)
    for (char letter : {row.base1, row.base2})
      if (const std::optional<std::string> why = templates.missing(letter))
        throw RunRefusal{standard::ParameterFileError(file, row.line, "pair name",
                                                      "'" + row.name() + "': " + std::string(1, letter) +
                                                          " has no template (" + *why + ")")
                             .what()};
}

}  // namespace

int run_steps(const CommandWords& command, const RunOptions& options, std::ostream& out, std::ostream& err) {
  try {
    const std::string& file = command.steps;
    standard::ParameterTable table;
    try {
      table = standard::read_parameter_file(
          read_input_file(options.directory / file, file, "the standard parameter file"), file);
    } catch (const standard::ParameterFileError& e) {
      // Gives a parse error the type the outer handler catches; otherwise it would leave the
      // function.
      throw RunRefusal{e.what()};
    }
    const model::StandardTemplates templates(load_template_file(options));
    check_letters(table, templates, file);
    return finish_model_run([&] { return model::standard_model(table, templates, command.model.kind); }, command,
                            options, out, err);
  } catch (const RunRefusal& refusal) {
    err << "strandor: " << refusal.what << "\n";
    return refusal.status;
  }
}

}  // namespace strandor
