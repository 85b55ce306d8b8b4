// From a sequence to the standard parameter table of a duplex: the two
// strands' letters and kinds, the form (or a step table) and the named
// pairs by position, made into the table that the parameter file reader
// gives (standard/parameter_file.hpp), from which the model is built.
//
// Pair K (1-based along strand I) pairs strand I's letter K with strand
// II's letter N + 1 - K. Each pair is
// - the named pair asked for at K (--pair K=NAME), which must fit its two
//   letters; without --partner the name gives strand II's letter;
// - else the form's Watson-Crick pair when the letters are complementary;
// - else the wobble when they are G and U;
// - any other mismatch is refused with the names that fit it.
// Each step between Watson-Crick pairs is the form's (or the step table's)
// for the two letters of strand I. A named pair stands where the form puts
// the Watson-Crick pair of its strand-I letter, moved as placement.hpp
// says; the steps into and out of it are what joins it to its neighbours.
// Row 1's step columns are zero.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/named_pairs.hpp"
#include "forms/sequence.hpp"
#include "forms/step_table.hpp"
#include "standard/parameter_file.hpp"

namespace strandor::forms {

// --pair K=NAME.
struct PairRequest {
  int position = 0;  // K, 1-based along strand I
  std::string name;
  std::string text;  // as given, for messages
};
// Reads "K=NAME". Throws InputError (where: "--pair TEXT") for another
// shape, a K that is not a positive integer, and a name the library does
// not have (listing the names).
PairRequest read_pair_request(std::string_view text);

struct DuplexRequest {
  std::string sequence;                // --sequence
  std::optional<std::string> partner;  // --partner
  const Form* form = nullptr;          // --form; nothing: by the strands' kinds
  const StepTable* steps = nullptr;    // --step-table; nothing: the form's steps
  std::vector<PairRequest> pairs;      // --pair, in any order
  std::optional<Kind> kind;            // --kind dna or rna
  // Positions (1-based) of '+' named pairs laid turned over
  // (place_named_pair): the other of their nucleotides syn.
  std::vector<int> turned_over;
};

struct Duplex {
  std::string strand1, strand2;  // 5' to 3' each
  Kinds kinds{};
  const Form* form = nullptr;
  std::vector<std::optional<NamedPair>> named;  // for each pair; nothing for Watson-Crick
  standard::ParameterTable table;
};

// Throws InputError, saying what and where (the option, the position, the
// pair), for every refusal of read_strand, strand_kinds and: a partner of
// another length, a pair position beyond the sequence or named twice, a
// name that does not fit its pair's letters (with the names that do), a
// name that leaves strand II's letter open without --partner, a mismatch
// without a name, and a step the step table does not have (naming it and
// the pairs that need it).
Duplex design_duplex(const DuplexRequest& request);

}  // namespace strandor::forms
