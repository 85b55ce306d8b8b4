/*
 * Carries a run that writes its model directly from its input files to its exit status. Files are
 * read whole or loaded through Units, and what goes wrong there leaves as a RunRefusal, which
 * holds one line and a status. The end of the run then builds the model, writes it, runs the
 * caller's further step and turns the count of open steps into the status. Notes gather in one
 * string, so they reach the error stream together.
 */
#include "driver/model_run.hpp"

#include <fstream>
#include <ostream>
#include <sstream>

#include "files/output_file.hpp"
#include "textio/units.hpp"

namespace strandor {

namespace {

// An input file larger than this is not one (a million pairs take 100 MB).
constexpr std::streamsize kLargestFile = std::streamsize{256} << 20;

// A stop's text on one line: its standard-error lines, or its console
// records where it has none of its own beyond the status.
std::string one_line(const Stop& stop) {
  std::string text = stop.error() == "1\n" || stop.error().empty() ? stop.console() : stop.error();
  std::string line;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part);) {
    // Leading spaces are dropped and blank lines skipped, so "  a", an empty line and " b" give
    // "a; b".
    const std::size_t first = part.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line += (line.empty() ? "" : "; ") + part.substr(first);
  }
  return line;
}

}  // namespace

std::string read_input_file(const std::filesystem::path& path, const std::string& name, const std::string& role) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RunRefusal{"cannot open " + role + " " + name};
  std::string text;
  char buffer[1 << 16];
  // The last read usually comes up short and fails, yet gcount still counts its bytes; without
  // that second test the file's tail would be lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Tested after the append, so a file of exactly 256 MiB passes and the text outgrows the limit
    // by at most one buffer.
    if (static_cast<std::streamsize>(text.size()) > kLargestFile)
      throw RunRefusal{role + " " + name + " is larger than 256 MiB"};
  }
  // The loop ends alike at the end of the file and on a read error; badbit tells them apart.
  if (in.bad()) throw RunRefusal{"cannot read " + role + " " + name};
  return text;
}

TemplateSlots load_template_file(const RunOptions& options) {
  Units units(options.directory);
  // Opened here first so that a file that cannot be opened gets its own message; the unit is
  // closed again before load_templates starts.
  if (!units.open_existing(kTemplateUnit, options.template_path))
    throw RunRefusal{"cannot open the template file " + options.template_path};
  units.close(kTemplateUnit);
  TemplateSlots slots;
  try {
    load_templates(units, options.template_path, slots);
  } catch (const Stop& stop) {
    // The units are closed on this path too, before the stop becomes a refusal that keeps its
    // status.
    units.close_all_quietly();
    throw RunRefusal{"template file " + options.template_path + ": " + one_line(stop), stop.status()};
  }
  units.close_all_quietly();
  return slots;
}

int finish_model_run(const std::function<model::Model()>& chains, const CommandWords& command,
                     const RunOptions& options, std::ostream& out, std::ostream& err,
                     const std::function<void()>& then) {
  std::string notes;
  BuiltModel built = build_model(chains, command.model, options.directory);
  // Counted before the model is moved into write_model; a failed build counts as none and is
  // passed on for write_model to report.
  const std::size_t open = built.failed ? 0 : built.model.open_steps.size();
  if (std::optional<Stop> failed = write_model(std::move(built), command.model, options.directory, notes, &out)) {
    err << "strandor: " << failed->error() << notes;
    return failed->status();
  }
  // Runs after the model is written, so a model that fails leaves the further files unstarted.
  if (then) {
    try {
      then();
    } catch (const files::OutputFileError& e) {
      err << notes << "strandor: " << e.what() << "\n";
      return kExitOutputFailure;
    }
  }
  // Flushed before the notes, so a model sent to `out` is complete when they appear.
  out.flush();
  err << notes;
  if (open == 0 || command.allow_open) return kExitNormal;
  err << "strandor: " << open << (open == 1 ? " step" : " steps")
      << " of the model left open: exit status 3 (--allow-open ends such a run with 0)\n";
  return kExitOpenStep;
}

}  // namespace strandor
