#include "driver/model_output.hpp"

#include <cmath>
#include <cstdio>

#include "model/backbone.hpp"
#include "model/components.hpp"
#include "version.hpp"

namespace strandor {

namespace {

// Runs `work`; a model refused or a model file not written ends in the
// stop that says so.
template <class Work>
std::optional<Stop> model_stop(const std::string& file, Work&& work) {
  try {
    work();
  } catch (const model::ModelRefusal& r) {
    return Stop("", "model file " + file + " not written: " + r.what() + std::string("\n"), kExitStopCode1);
  } catch (const model::ModelFileError& e) {
    return Stop("", e.what() + std::string("\n"), e.output_failure ? kExitOutputFailure : kExitStopCode1);
  }
  return std::nullopt;
}

}  // namespace

model::Provenance provenance() { return {"Strandor", kVersion}; }

BuiltModel build_model(const std::function<model::Model()>& chains, const ModelRequest& request,
                       const std::filesystem::path& directory) {
  BuiltModel built;
  built.failed = model_stop(request.file, [&] {
    built.model = chains();
    if (request.bases_only) {
      built.file_start = model::start_model_file(built.model, model_path(request, directory), request.format,
                                                 provenance(), built.model.chains.size());
      return;
    }
    // Chain A, complete while strand II is still being built, is put in
    // order and its part of the model file made meanwhile.
    std::size_t in_order = 0;
    model::add_backbone(built.model, model::Strands::kSideBySide, nullptr, [&](model::Model& m) {
      for (model::ModelResidue& residue : m.chains[0].residues) model::order_atoms(residue);
      in_order = 1;
      built.file_start = model::start_model_file(m, model_path(request, directory), request.format, provenance());
    });
    for (std::size_t c = in_order; c < built.model.chains.size(); ++c)
      for (model::ModelResidue& residue : built.model.chains[c].residues) model::order_atoms(residue);
  });
  return built;
}

std::filesystem::path model_path(const ModelRequest& request, const std::filesystem::path& directory) {
  if (request.file == model::kStandardOutputName) return request.file;
  return directory / request.file;
}

std::optional<Stop> write_model(BuiltModel built, const ModelRequest& request, const std::filesystem::path& directory,
                                std::string& notes, std::ostream* standard_output) {
  if (built.failed) return built.failed;
  const model::Model& m = built.model;
  return model_stop(request.file, [&] {
    model::write_model_file(m, model_path(request, directory), request.format, provenance(), built.file_start,
                            standard_output);
    for (const model::OpenStep& s : m.open_steps) {
      char line[200];
      std::snprintf(line, sizeof line, "open step: chain %s (strand %s), residues %d-%d, O3'-P %.3f A",
                    s.chain.c_str(), s.chain == "A" ? "I" : "II", s.step, s.step + 1, s.distance);
      notes += line;
      // A step whose link closes is open by a contact.
      if (s.contact >= 0) {
        std::snprintf(line, sizeof line, ", closest contact %.3f A", s.contact);
        notes += line;
      }
      notes += "\n";
    }
    // Not an open step: the step closed, with the nucleotide outside the
    // classes its form holds it in.
    for (const model::ReleasedNucleotide& n : m.released) {
      char line[240], alpha[32] = "none";
      if (!std::isnan(n.alpha)) std::snprintf(alpha, sizeof alpha, "%.1f", n.alpha);
      std::snprintf(line, sizeof line,
                    "released nucleotide: chain %s (strand %s), residue %d, alpha/gamma/pucker let out of the A-DNA "
                    "classes to close its step: alpha %s, gamma %.1f, phase %.1f\n",
                    n.chain.c_str(), n.chain == "A" ? "I" : "II", n.residue, alpha, n.gamma, n.phase);
      notes += line;
    }
  });
}

}  // namespace strandor
