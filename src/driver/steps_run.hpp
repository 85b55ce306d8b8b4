// A run of --steps: the model built from a parameter file of the standard
// reference frame (standard/parameter_file.hpp), each base's template placed
// so that its standard frame lands on the frame the parameters define
// (model/standard_templates.hpp), then completed and written as --model
// writes any model. No legacy file, no console listing: on success nothing
// on standard output but the model file "-", and on standard error a line
// for each step left open. A refusal is one line on standard error,
// "strandor: " and what and where (the file, line and field of a parameter
// file), with nothing written.
#pragma once

#include <iosfwd>

#include "driver/options.hpp"
#include "driver/run.hpp"

namespace strandor {

// Returns the exit status: 0, 1 for a refusal (a parameter file that cannot
// be read or is refused, a letter without a template, a model refused), 2
// for a model file that cannot be written, 3 for a model with a step left
// open (0 with --allow-open); a template file that stops the legacy run
// stops this one with the same status.
int run_steps(const CommandWords& command, const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace strandor
