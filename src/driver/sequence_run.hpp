// A run of --sequence: the duplex of one or two strands as written, built in
// a helical form (or with the user's step table) with the named pairs asked
// for (forms/duplex.hpp), its bases placed with the program's templates
// in the standard frame and completed and written as --steps writes its
// model (model_run.hpp). No legacy file, report or console banner: on
// success nothing on standard output but the model file "-", on standard
// error a line for each step left open. With --parameters, the standard
// parameter file of the duplex too (standard/parameter_file.hpp, four
// decimals), which --steps builds again.
//
// Strict: every refusal is one line on standard error, "strandor: ", where
// (the option and the position in it, the pair, or the step table's file,
// line and field) and what, with status 1 and nothing written.
#pragma once

#include <iosfwd>

#include "driver/model_output.hpp"
#include "driver/options.hpp"
#include "driver/run.hpp"
#include "forms/duplex.hpp"

namespace strandor {

// A sequence build in-process, without a command line: what --sequence and
// the options beside it ask for, the model request (its file is only named,
// never written here) and where the step table and the template file are.
struct SequenceRequest {
  SequenceWords words;
  ModelRequest model;  // kind, bases only, format; the file is not written
  RunOptions options;
};

// The duplex designed (its strands, kinds, named pairs and standard
// parameter table) and the model built from it, full nucleotides or bases
// only, with its open steps.
struct SequenceBuild {
  forms::Duplex duplex;
  BuiltModel built;
};

// The duplex of a --sequence run, designed as the run designs it. Throws
// RunRefusal (what and where, status 1) for every refusal of the run's input.
forms::Duplex design_sequence(const SequenceWords& words, model::KindChoice kind, const RunOptions& options);

// The duplex designed as the run designs it (its '+' pairs settled), its
// bases placed in the standard frame with the run's templates, each strand
// of its kind: the chains a --sequence run completes. Throws RunRefusal
// and model::ModelRefusal.
model::Model sequence_chains(const SequenceWords& words, model::KindChoice kind, const RunOptions& options);

// The whole build as a --sequence run makes it, nothing written. Throws
// RunRefusal for every refusal (the template file's too); a model that
// cannot be built comes back with `built.failed` set.
SequenceBuild build_sequence(const SequenceRequest& request);

// Returns the exit status: 0; 1 for a refusal (a strand, a pair, a step table
// refused, a kind that does not fit a strand's letters, a template file that
// cannot be opened); 2 for a file that cannot be written; 3 for a model with
// a step left open (0 with --allow-open); a template file that stops the
// legacy run stops this one with the same status.
int run_sequence(const CommandWords& command, const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace strandor
