#include "driver/sequence_run.hpp"

#include <ostream>

#include "driver/model_run.hpp"
#include "files/output_file.hpp"
#include "forms/duplex.hpp"
#include "forms/errors.hpp"
#include "model/standard_templates.hpp"
#include "standard/parameter_file.hpp"

namespace strandor {

namespace {

constexpr int kParameterDecimals = 4;

std::optional<forms::Kind> forced_kind(model::KindChoice choice) {
  switch (choice) {
    case model::KindChoice::kDna: return forms::Kind::kDna;
    case model::KindChoice::kRna: return forms::Kind::kRna;
    case model::KindChoice::kAuto: break;
  }
  return std::nullopt;
}

model::Kind model_kind(forms::Kind kind) { return kind == forms::Kind::kDna ? model::Kind::kDna : model::Kind::kRna; }

// An RNA chain holds no T: a strand forced to RNA (--kind rna) that has one
// is refused at its first T.
void check_forced_rna(const forms::Duplex& duplex, const SequenceWords& words, model::KindChoice kind) {
  if (kind != model::KindChoice::kRna) return;
  const std::string& one = duplex.strand1;
  const std::string& two = duplex.strand2;
  if (const std::size_t t = one.find('T'); t != std::string::npos)
    throw forms::InputError("--sequence, position " + std::to_string(t + 1),
                            "a T in a strand of RNA (--kind rna), which holds U: use --kind dna or --kind auto");
  if (const std::size_t t = two.find('T'); t != std::string::npos) {
    const std::string where = words.partner ? "--partner, position " + std::to_string(t + 1)
                                                       : "strand II (the partner of --sequence position " +
                                                             std::to_string(one.size() - t) + ")";
    throw forms::InputError(where, "a T in a strand of RNA (--kind rna), which holds U: use --kind dna or --kind auto");
  }
}

}  // namespace

forms::Duplex design_sequence(const SequenceWords& words, model::KindChoice kind, const RunOptions& options) {
  try {
    forms::DuplexRequest request;
    request.sequence = words.sequence;
    request.partner = words.partner;
    if (!words.form.empty()) request.form = forms::find_form(words.form);
    for (const std::string& pair : words.pairs) request.pairs.push_back(forms::read_pair_request(pair));
    request.kind = forced_kind(kind);
    std::optional<forms::StepTable> table;
    if (!words.step_table.empty()) {
      table = forms::read_step_table(
          read_input_file(options.directory / words.step_table, words.step_table, "the step table"), words.step_table);
      request.steps = &*table;
    }
    forms::Duplex duplex = forms::design_duplex(request);
    check_forced_rna(duplex, words, kind);
    return duplex;
  } catch (const forms::InputError& e) {
    throw RunRefusal{e.what()};
  }
}

namespace {

// The templates of the run, refused when a letter of the duplex has none.
model::StandardTemplates duplex_templates(const forms::Duplex& duplex, const RunOptions& options) {
  model::StandardTemplates templates(load_template_file(options));
  for (char letter : {'A', 'C', 'G', 'T', 'U'})
    if (const std::optional<std::string> why = templates.missing(letter);
        why && (duplex.strand1.find(letter) != std::string::npos || duplex.strand2.find(letter) != std::string::npos))
      throw RunRefusal{"template file " + options.template_path + ": " + std::string(1, letter) +
                       " has no template (" + *why + ")"};
  return templates;
}

std::array<model::Kind, 2> duplex_kinds(const forms::Duplex& duplex) {
  return {model_kind(duplex.kinds.strand1), model_kind(duplex.kinds.strand2)};
}

}  // namespace

model::Model sequence_chains(const forms::Duplex& duplex, const RunOptions& options) {
  const model::StandardTemplates templates = duplex_templates(duplex, options);
  return model::standard_model(duplex.table, templates, duplex_kinds(duplex));
}

SequenceBuild build_sequence(const SequenceRequest& request) {
  SequenceBuild out;
  out.duplex = design_sequence(request.words, request.model.kind, request.options);
  const model::StandardTemplates templates = duplex_templates(out.duplex, request.options);
  const std::array<model::Kind, 2> kinds = duplex_kinds(out.duplex);
  ModelRequest model = request.model;
  if (model.file.empty()) model.file = model::kStandardOutputName;
  out.built = build_model([&] { return model::standard_model(out.duplex.table, templates, kinds); }, model,
                          request.options.directory);
  return out;
}

int run_sequence(const CommandWords& command, const RunOptions& options, std::ostream& out, std::ostream& err) {
  try {
    const forms::Duplex duplex = design_sequence(command.sequence, command.model.kind, options);
    const model::StandardTemplates templates = duplex_templates(duplex, options);
    const std::array<model::Kind, 2> kinds = duplex_kinds(duplex);
    const std::string& parameters = command.sequence.parameters;
    return finish_model_run(
        [&] { return model::standard_model(duplex.table, templates, kinds); }, command, options, out, err, [&] {
          if (parameters.empty()) return;
          files::write_whole({"standard parameter file", parameters, options.directory / parameters},
                             standard::write_parameter_file(duplex.table, kParameterDecimals));
        });
  } catch (const RunRefusal& refusal) {
    err << "strandor: " << refusal.what << "\n";
    return refusal.status;
  }
}

}  // namespace strandor
