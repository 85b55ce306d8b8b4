// What the runs that write the model file alone share (--sequence and
// --steps): a refusal as one line, the input files read whole, the template
// file loaded, and the end of the run: the model written, its open steps
// reported, and the status that says whether every step closed.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

#include "basepair/template_library.hpp"
#include "driver/model_output.hpp"
#include "driver/options.hpp"
#include "driver/run.hpp"
#include "textio/stop.hpp"

namespace strandor {

// A model written with a step left open, without --allow-open.
inline constexpr int kExitOpenStep = 3;

// What ends such a run before anything is written: one line for standard
// error (without "strandor: " and the line feed) and the status.
struct RunRefusal {
  std::string what;
  int status = kExitStopCode1;
};

// The whole of an input file (`role` names it in a refusal: "the step
// table"). Throws RunRefusal for a file that cannot be opened or read, or
// is larger than 256 MiB.
std::string read_input_file(const std::filesystem::path& path, const std::string& name, const std::string& role);

// The template file, loaded as the legacy run loads it. Throws RunRefusal:
// a file that cannot be opened, or one that stops the legacy run (with its
// status, in one line that names the file).
TemplateSlots load_template_file(const RunOptions& options);

// Builds the model's chains as `chains` gives them, completes them as the
// request asks and writes the model file ("-": `out`), then the run's other
// files (`then`, which may throw files::OutputFileError). Returns the exit
// status: 0; 2 (or 1 for a model refused) with the lines on `err` when a
// file cannot be written; 3 when a step is left open and open steps are not
// allowed. Every open step has its line on `err`, and a status 3 one more.
int finish_model_run(const std::function<model::Model()>& chains, const CommandWords& command,
                     const RunOptions& options, std::ostream& out, std::ostream& err,
                     const std::function<void()>& then = {});

}  // namespace strandor
