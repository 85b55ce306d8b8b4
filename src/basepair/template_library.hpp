// The nucleotide template library: fifteen template slots, one for each base
// (A, G, C, U, T) seen from each of its pairing edges (Watson-Crick,
// Hoogsteen, sugar), loaded from the template data file.
//
// Data file records (columns from 1):
//   block header   1-6 "COMPND", 9-11 residue name, 13 edge letter,
//                  19-21 atom count N (I3)
//   translation    23X, 3F10.7
//   rotation x 3   23X, 3F10.7 (the rows of the template's rotation)
//   atom x N       13X, A4 (atom name), 1X, A3 (residue name), 9X, 3F8.3
// A block is its header and the 4 + N records that follow it directly. Any
// other record outside a block is skipped.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "geometry/vectors.hpp"
#include "textio/fixed_text.hpp"
#include "textio/units.hpp"

namespace strandor {

inline constexpr int kTemplateUnit = 1;
inline constexpr int kSlotCount = 15;
inline constexpr int kMaxTemplateAtoms = 40;

// Edge numbers.
inline constexpr int kWatsonCrickEdge = 1;
inline constexpr int kHoogsteenEdge = 2;
inline constexpr int kSugarEdge = 3;

struct TemplateSlots {
  std::array<int, kSlotCount> natmbase{};
  std::array<std::array<FixedText<4>, kMaxTemplateAtoms>, kSlotCount> atomnm{};
  std::array<std::array<FixedText<3>, kMaxTemplateAtoms>, kSlotCount> residue{};
  std::array<std::array<Vec3f, kMaxTemplateAtoms>, kSlotCount> xyzbase{};
  std::array<std::array<float, 3>, kSlotCount> transl{};
  std::array<std::array<float, 9>, kSlotCount> rotmats{};
};

// Base number 1..5 of an upper-case base letter A, G, C, U, T; 0 otherwise.
int base_number(char letter);

// The slot index (0-based) for a block header's residue name and edge
// letter, or nothing when the pair is not one the library knows.
std::optional<int> slot_of_header(std::string_view residue, char edge);

// The bytes of the last data file that loaded without a stop. Loading a file
// writes the same values to the same slot fields whatever the slots held
// before, so loading those bytes again onto the slots they filled changes
// nothing: the loader then reads the file, compares and skips the parse.
struct TemplateCache {
  std::string bytes;
  bool valid = false;
};

// The largest data file whose bytes a cache keeps; a larger one is parsed at
// every load.
inline constexpr std::size_t kMaxCachedTemplateBytes = std::size_t{1} << 20;

// Opens the data file as unit 1 and reads it to its end into the slots. The
// file stays open (the pair builder closes it). Stops the run when the file
// cannot be opened, ends inside a block, holds a bad number or declares more
// atoms than a slot holds.
//
// With a cache, the slots must be the ones the cache's loads filled, and
// nothing else may have changed them: when the file's bytes equal the cached
// bytes, the slots already hold what parsing them would write, and the parse
// is skipped.
void load_templates(Units& units, const std::string& path, TemplateSlots& slots,
                    TemplateCache* cache = nullptr);

// The message and stop when the data file cannot be opened.
Stop missing_template_file_stop();

}  // namespace strandor
