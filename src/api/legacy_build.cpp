/*
 * Runs the program's own build on texts held in memory and completes the chains it yields. The
 * inputs go into a map from file name to contents, which the run options point to; only the
 * template data is read from disk here, and it is entered under the same path the options carry.
 * The run passes its helix to a callback, which takes the chains out for complete_model.
 */
#include "api/legacy_build.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "driver/parameter_file.hpp"
#include "driver/run.hpp"
#include "driver/sequence_file.hpp"
#include "model/backbone.hpp"
#include "model/components.hpp"
#include "version.hpp"

namespace strandor::api {

namespace {

// The whole file, or nothing when it cannot be read (the run then stops
// as it does without it).
std::optional<std::string> file_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt read before it delivers a byte; that is not a failure, so the call is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // Zero means end of file, so an empty file gives an empty string rather than nullopt.
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

model::Provenance provenance() { return {"Strandor", kVersion}; }

model::Model complete_model(model::Model chains, bool bases_only) {
  if (bases_only) return chains;
  model::add_backbone(chains, model::Strands::kOneAfterOther);
  // Ordering comes after add_backbone so that the added atoms are sorted along with the base's
  // own.
  for (model::ModelChain& chain : chains.chains)
    for (model::ModelResidue& residue : chain.residues) model::order_atoms(residue);
  return chains;
}

model::Model build_legacy(const LegacyInput& input, std::string& console) {
  MemoryFiles files;
  files[kDefaultParameterFileName] = input.parameter_text;
  if (input.sequence_text) files[kSequenceFileName] = *input.sequence_text;
  if (std::optional<std::string> templates = file_bytes(input.template_path))
    files[input.template_path] = std::move(*templates);
  RunOptions options;
  options.template_path = input.template_path;
  options.memory = &files;
  std::ostringstream out;
  model::Model chains;
  try {
    run_for_model({}, options, out, [&](const model::HelixModel& helix) { chains = helix.chains(input.kind); });
  } catch (...) {
    // Filled on this path too, so the caller has the text printed before the stop; the exception
    // then passes on unchanged.
    console = out.str();
    throw;
  }
  console = out.str();
  return complete_model(std::move(chains), input.bases_only);
}

}  // namespace strandor::api
