/*
 * Collects the letters A, C, G and T of a text file into a table, in upper case and in file order,
 * and finds the step-table row for two neighbouring letters.
 */
#include "driver/sequence_file.hpp"

namespace strandor {

namespace {
constexpr std::size_t kColumns = 80;  // columns of a record the reader looks at
}

void open_sequence_file(Units& units) { units.open_or_create_for_reading(kSequenceUnit, kSequenceFileName); }

void read_sequence(Units& units, int npair, BaseTables& bases) { read_sequence(units, npair, bases.baseseq); }

void read_sequence(Units& units, int npair, std::span<char> baseseq) {
  long long count = 0;
  // With npair 10, letters are stored while `count` is at most 12, so indices 0 to 12 fill and the
  // table must hold 13 entries.
  const long long most_before_store = static_cast<long long>(npair) + 2;
  for (int r = 0; r < kMaxSequenceRecords; ++r) {
    std::optional<std::string> record = units.read_record(kSequenceUnit);
    // A short file leaves the remaining entries as the caller set them.
    if (!record) return;
    const std::size_t n = record->size() < kColumns ? record->size() : kColumns;
    for (std::size_t i = 0; i < n; ++i) {
      if (count > most_before_store) break;
      char base;
      switch ((*record)[i]) {
        case 'A':
        case 'a':
          base = 'A';
          break;
        case 'G':
        case 'g':
          base = 'G';
          break;
        case 'C':
        case 'c':
          base = 'C';
          break;
        case 'T':
        case 't':
          base = 'T';
          break;
        default:
          // Other characters, U included, are skipped without being counted.
          continue;
      }
      baseseq[static_cast<std::size_t>(count)] = base;
      ++count;
    }
  }
}

std::optional<int> find_step(const StepTable& steps, char first, char second) {
  for (int k = 0; k < kStepCount; ++k) {
    const FixedText<2>& label = steps.bastep[static_cast<std::size_t>(k)];
    if (label[0] == first && label[1] == second) return k;
  }
  return std::nullopt;
}

}  // namespace strandor
