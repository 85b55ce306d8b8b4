// The parameter file: a free-form header (pair count, mode flag, reference-
// atom option), then either sixteen step records (sequence mode) or one pair
// record per pair (direct mode).
#pragma once

#include <array>
#include <string>

#include "basepair/base_pair.hpp"
#include "geometry/step_to_helical.hpp"
#include "textio/fixed_text.hpp"
#include "textio/units.hpp"

namespace strandor {

inline constexpr int kParameterUnit = 2;
// The parameter file a run reads when the command line has no word.
inline constexpr const char* kDefaultParameterFileName = "parameter.loc";
inline constexpr int kStepCount = 16;
inline constexpr int kBaseTableSize = 5000;
inline constexpr int kMaxDirectPairs = 2500;
inline constexpr int kMaxSequencePairs = 4997;

struct Header {
  int npair = 0;
  int seqmode = 0;
  int nyopt = 0;
};

// The sixteen dinucleotide steps of sequence mode with their helical values.
struct StepTable {
  std::array<FixedText<2>, kStepCount> bastep;
  std::array<double, kStepCount> tiltsave{};
  std::array<double, kStepCount> rollsave{};
  std::array<float, kStepCount> twistsav{};
  std::array<float, kStepCount> dispsave{};
  std::array<float, kStepCount> slipsave{};
  std::array<float, kStepCount> hsave{};

  HelicalValues row(int k) const {  // k from 0
    const auto i = static_cast<std::size_t>(k);
    return {tiltsave[i], rollsave[i], twistsav[i], dispsave[i], slipsave[i], hsave[i]};
  }
};

// The strands' letters and edge symbols, entry 1 at index 0; every entry
// starts as the character with code 0.
struct BaseTables {
  std::array<char, kBaseTableSize> baseseq{};
  std::array<char, kBaseTableSize> basepert{};
};

struct StepRecord {
  FixedText<8> label;
  StepParameters step;
};

struct PairRecord {
  FixedText<8> label;
  StepParameters step;
  PairParameters pair;
};

Header read_header(Units& units);

// Step record k (from 1): read, defaulted, refused when its twist is negative.
StepRecord read_step_record(Units& units);
// Pair record: read; the negative-twist test is the caller's (it comes before
// the defaults).
PairRecord read_pair_record(Units& units);

// Sequence-mode step defaults: twist 0 -> 36, rise 0 -> 3.4, tilt and roll
// 0 -> 0.0001.
void apply_step_defaults(StepParameters& step);

// "|" for a Watson-Crick edge letter, "*" for Hoogsteen, "-" for sugar; the
// character with code 0 for any other letter.
char edge_symbol(char edge);

// The record "This program does not work for negative twist", stop code 1.
Stop negative_twist_stop();

}  // namespace strandor
