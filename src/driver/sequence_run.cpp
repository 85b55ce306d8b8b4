/*
 * Turns the words of --sequence into a duplex and its model. All four public functions go through
 * design_and_settle, which makes the request, designs the duplex, loads the templates and settles
 * the '+' pairs, so they agree on the result and on what is refused. They differ in how far they
 * go on: to the duplex, to the placed chains, to the completed model, or to the written files.
 * Input errors of the forms code are turned into RunRefusal on the way, and only run_sequence
 * catches that and makes it an error line and a status.
 */
#include "driver/sequence_run.hpp"

#include <limits>
#include <ostream>
#include <utility>

#include "driver/model_run.hpp"
#include "files/output_file.hpp"
#include "forms/duplex.hpp"
#include "forms/errors.hpp"
#include "model/standard_templates.hpp"
#include "standard/parameter_file.hpp"

namespace strandor {

namespace {

constexpr int kParameterDecimals = 4;

// The automatic choice gives no value, which leaves the kind open in the request instead of
// forcing one.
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
    // Without --partner the user never typed strand II, so the place is given in --sequence
    // instead. The strands run opposite ways: with five letters, offset 1 in strand II faces
    // position 4, since 5 - 1 = 4.
    const std::string where = words.partner ? "--partner, position " + std::to_string(t + 1)
                                                       : "strand II (the partner of --sequence position " +
                                                             std::to_string(one.size() - t) + ")";
    throw forms::InputError(where, "a T in a strand of RNA (--kind rna), which holds U: use --kind dna or --kind auto");
  }
}

}  // namespace

namespace {

// The request of the run's words; the step table read into `table`.
forms::DuplexRequest duplex_request(const SequenceWords& words, model::KindChoice kind, const RunOptions& options,
                                    std::optional<forms::StepTable>& table) {
  // Words that were not given leave their fields at the request's defaults.
  forms::DuplexRequest request;
  request.sequence = words.sequence;
  request.partner = words.partner;
  if (!words.form.empty()) request.form = forms::find_form(words.form);
  for (const std::string& pair : words.pairs) request.pairs.push_back(forms::read_pair_request(pair));
  request.kind = forced_kind(kind);
  if (!words.step_table.empty()) {
    // An absolute name replaces the directory when the two are joined. Messages use the name as
    // the user wrote it.
    table = forms::read_step_table(
        read_input_file(options.directory / words.step_table, words.step_table, "the step table"), words.step_table);
    // Points into the caller's optional, which must therefore outlive the request and its copies.
    request.steps = &*table;
  }
  return request;
}

// Used for the first design and for each trial with a pair turned over, so that both get the same
// RNA check and the same kind of refusal.
forms::Duplex designed(const forms::DuplexRequest& request, const SequenceWords& words, model::KindChoice kind) {
  try {
    forms::Duplex duplex = forms::design_duplex(request);
    check_forced_rna(duplex, words, kind);
    return duplex;
  } catch (const forms::InputError& e) {
    throw RunRefusal{e.what()};
  }
}

// The templates of the run, refused when a letter of the duplex has none.
model::StandardTemplates duplex_templates(const forms::Duplex& duplex, const RunOptions& options) {
  // A missing template matters only when one of the strands uses its letter: a file without U
  // still serves a duplex that has none.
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

// The steps the full model of `duplex` leaves open (a model that cannot be
// built: more than any).
std::size_t open_steps(const forms::Duplex& duplex, const model::StandardTemplates& templates,
                       const std::filesystem::path& directory) {
  // A request with only the file name set, so the steps are counted on the full model even when
  // the run asks for bases only. The name is the standard output's, and nothing is written to it
  // here.
  ModelRequest full;
  full.file = std::string(model::kStandardOutputName);
  const std::array<model::Kind, 2> kinds = duplex_kinds(duplex);
  const BuiltModel built =
      build_model([&] { return model::standard_model(duplex.table, templates, kinds); }, full, directory);
  // The largest value makes a model that fails lose to one that can be built, however many steps
  // that one leaves open.
  return built.failed ? std::numeric_limits<std::size_t>::max() : built.model.open_steps.size();
}

// A '+' named pair has one nucleotide syn whichever way it lies; where the
// full model leaves a step open, each such pair is tried turned over, and
// kept so where fewer steps stay open.
forms::Duplex settle_plus_pairs(forms::DuplexRequest request, forms::Duplex duplex, const SequenceWords& words,
                                model::KindChoice kind, const model::StandardTemplates& templates,
                                const std::filesystem::path& directory) {
  // The largest value also means "not counted yet". The first count waits for the first '+' pair,
  // so a duplex without one costs no trial model. After a failed build the value is unchanged and
  // the count is simply made again at the next such pair.
  std::size_t open = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < duplex.named.size(); ++i) {
    if (!duplex.named[i] || !duplex.named[i]->same_way()) continue;
    if (open == std::numeric_limits<std::size_t>::max()) open = open_steps(duplex, templates, directory);
    if (open == 0) break;
    forms::DuplexRequest turned = request;
    // Positions count from 1. The copy carries the turns kept so far, so this is a single pass
    // that builds on its own gains and does not try every combination.
    turned.turned_over.push_back(static_cast<int>(i + 1));
    forms::Duplex other = designed(turned, words, kind);
    const std::size_t other_open = open_steps(other, templates, directory);
    // Only a strict gain is kept. From 3 open steps, a turn that leaves 1 is taken; a later turn
    // that also leaves 1 is dropped and its pair stays as it was. The request is replaced along
    // with the duplex so that the next trial starts from both.
    if (other_open < open) {
      request = std::move(turned);
      duplex = std::move(other);
      open = other_open;
    }
  }
  return duplex;
}

// The duplex and the templates of a run, its '+' pairs settled.
std::pair<forms::Duplex, model::StandardTemplates> design_and_settle(const SequenceWords& words,
                                                                     model::KindChoice kind,
                                                                     const RunOptions& options) {
  // Lives here because the request points into it, and settle_plus_pairs designs from that request
  // again.
  std::optional<forms::StepTable> table;
  forms::DuplexRequest request;
  try {
    request = duplex_request(words, kind, options, table);
  } catch (const forms::InputError& e) {
    throw RunRefusal{e.what()};
  }
  forms::Duplex duplex = designed(request, words, kind);
  // Has to follow the design, which decides the letters that need a template.
  model::StandardTemplates templates = duplex_templates(duplex, options);
  duplex = settle_plus_pairs(request, std::move(duplex), words, kind, templates, options.directory);
  return {std::move(duplex), std::move(templates)};
}

}  // namespace

// Takes the whole path although only the duplex is returned: settling can change it, and a
// template file that cannot serve it is refused here too.
forms::Duplex design_sequence(const SequenceWords& words, model::KindChoice kind, const RunOptions& options) {
  return design_and_settle(words, kind, options).first;
}

model::Model sequence_chains(const SequenceWords& words, model::KindChoice kind, const RunOptions& options) {
  const auto [duplex, templates] = design_and_settle(words, kind, options);
  return model::standard_model(duplex.table, templates, duplex_kinds(duplex));
}

SequenceBuild build_sequence(const SequenceRequest& request) {
  SequenceBuild out;
  // Named, not bound: the lambda below captures the templates, and a
  // structured binding cannot be captured under clang's C++20 (the fuzz build).
  auto designed = design_and_settle(request.words, request.model.kind, request.options);
  out.duplex = std::move(designed.first);
  // Refers into designed, which lives to the end of the function; only its first half has been
  // moved out.
  const model::StandardTemplates& templates = designed.second;
  const std::array<model::Kind, 2> kinds = duplex_kinds(out.duplex);
  ModelRequest model = request.model;
  if (model.file.empty()) model.file = model::kStandardOutputName;
  out.built = build_model([&] { return model::standard_model(out.duplex.table, templates, kinds); }, model,
                          request.options.directory);
  return out;
}

int run_sequence(const CommandWords& command, const RunOptions& options, std::ostream& out, std::ostream& err) {
  try {
    const auto designed = design_and_settle(command.sequence, command.model.kind, options);
    const forms::Duplex& duplex = designed.first;
    const model::StandardTemplates& templates = designed.second;
    const std::array<model::Kind, 2> kinds = duplex_kinds(duplex);
    const std::string& parameters = command.sequence.parameters;
    // Both callables capture local variables by reference, so they are good only during this call.
    // The second one writes the parameter file, and does nothing when no name was given.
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
