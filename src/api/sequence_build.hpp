// A model from a sequence (the door of `strandor --sequence`) or from a
// standard parameter file (`--steps`), built in memory: designed, placed
// and completed by the program's own functions, on the calling thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace strandor::api {

struct SequenceInput {
  std::string sequence;                // strand I, 5' to 3' (--sequence)
  std::optional<std::string> partner;  // strand II, 5' to 3' (--partner)
  std::string form;                    // --form; empty: by the strands' kinds
  std::vector<std::string> pairs;      // each "K=NAME" (--pair), in order
  std::string step_table;              // the step table's path (--step-table), or empty
  std::string template_path;
  model::KindChoice kind = model::KindChoice::kAuto;  // --kind
  bool bases_only = false;                            // --bases-only
};

// The model `strandor --sequence ... --model FILE` writes. Throws
// RunRefusal (what and where, with its status, as the program's line on
// standard error has them) and model::ModelRefusal.
model::Model build_sequence(const SequenceInput& input);

struct StepsInput {
  std::string text;  // the standard parameter file
  std::string name;  // its name in refusals
  std::string template_path;
  model::KindChoice kind = model::KindChoice::kAuto;
  bool bases_only = false;
};

// The model `strandor --steps FILE --model OUT` writes. Throws
// standard::ParameterFileError, RunRefusal and model::ModelRefusal.
model::Model build_steps(const StepsInput& input);

}  // namespace strandor::api
