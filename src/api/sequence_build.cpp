/*
 * Makes a model from a sequence or from standard parameter text. Both functions copy their input
 * into the driver's types, obtain chains and finish in complete_model. An unknown form name is
 * refused before any chains are built.
 */
#include "api/sequence_build.hpp"

#include "api/legacy_build.hpp"
#include "driver/sequence_run.hpp"
#include "driver/model_run.hpp"
#include "driver/steps_run.hpp"
#include "forms/form.hpp"
#include "model/standard_templates.hpp"

namespace strandor::api {

model::Model build_sequence(const SequenceInput& input) {
  if (!input.form.empty() && !forms::find_form(input.form)) {
    // The program's command line refuses it so: "--form takes b-dna, a-dna or a-rna".
    std::string names = forms::form_names();
    // Replaces only the last two-character separator: "b-dna, a-dna, a-rna" becomes "b-dna, a-dna
    // or a-rna". A single name has no separator and stays as it is.
    if (const std::size_t last = names.rfind(", "); last != std::string::npos) names.replace(last, 2, " or ");
    throw RunRefusal{"--form takes " + names + ", not \"" + input.form + "\""};
  }
  SequenceWords words;
  words.sequence = input.sequence;
  words.partner = input.partner;
  words.form = input.form;
  words.pairs = input.pairs;
  words.step_table = input.step_table;
  RunOptions options;
  options.template_path = input.template_path;
  return complete_model(sequence_chains(words, input.kind, options), input.bases_only);
}

model::Model build_steps(const StepsInput& input) {
  RunOptions options;
  options.template_path = input.template_path;
  // The qualifier is needed: a bare StepsInput would mean this namespace's own struct.
  const strandor::StepsInput in = read_steps(input.text, input.name, options);
  return complete_model(model::standard_model(in.table, in.templates, input.kind), input.bases_only);
}

}  // namespace strandor::api
