/*
 * Reads strands into upper-case letters, derives partner strands and settles whether each strand
 * is DNA or RNA. read_strand records where the first T and first U stand, and the kind is decided
 * from those two positions without reading the letters again. A strand with both is accepted on
 * reading and refused only in strand_kinds, where a forced kind can still override it.
 */
#include "forms/sequence.hpp"

#include <algorithm>
#include <cctype>

#include "forms/errors.hpp"

namespace strandor::forms {

Strand read_strand(std::string_view text, std::string_view option) {
  const std::string where(option);
  if (text.empty()) throw InputError(where, "an empty strand; one letter a base is expected (A C G T U)");
  Strand out;
  out.option = where;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
    if (c != 'A' && c != 'C' && c != 'G' && c != 'T' && c != 'U') {
      const unsigned char raw = static_cast<unsigned char>(text[k]);
      std::string shown = "byte " + std::to_string(raw);
      // An unprintable byte is shown by its number, so a newline reads as "byte 10".
      if (std::isprint(raw)) shown = {'\'', text[k], '\''};
      throw InputError(where + ", position " + std::to_string(k + 1),
                       shown + " is not a base (A C G T U, either case)");
    }
    if (c == 'T' && out.first_t == 0) out.first_t = k + 1;
    if (c == 'U' && out.first_u == 0) out.first_u = k + 1;
    out.letters += c;
  }
  return out;
}

std::optional<Kind> Strand::kind() const {
  if (first_t && !first_u) return Kind::kDna;
  if (first_u && !first_t) return Kind::kRna;
  return std::nullopt;
}

char complement(char letter, Kind kind) {
  switch (letter) {
    case 'A': return kind == Kind::kDna ? 'T' : 'U';
    case 'T': case 'U': return 'A';
    case 'G': return 'C';
    case 'C': return 'G';
    // An unknown letter gives '?' rather than an exception, and complement_strand passes it on
    // into its result.
    default: return '?';
  }
}

bool complementary(char base1, char base2) {
  const std::string pair{base1, base2};
  return pair == "AT" || pair == "TA" || pair == "AU" || pair == "UA" || pair == "GC" || pair == "CG";
}

std::string complement_strand(std::string_view strand1, Kind kind) {
  std::string out;
  for (auto it = strand1.rbegin(); it != strand1.rend(); ++it) out += complement(*it, kind);
  return out;
}

Kinds strand_kinds(const Strand& strand1, const std::optional<Strand>& partner, std::optional<Kind> forced,
                   const Form* form) {
  // Must come before the check for mixed letters, which a forced kind makes irrelevant.
  if (forced) return {*forced, *forced};
  for (const Strand* s : {&strand1, partner ? &*partner : nullptr})
    if (s && s->first_t && s->first_u)
      throw InputError(s->option + ", positions " + std::to_string(std::min(s->first_t, s->first_u)) + " and " +
                           std::to_string(std::max(s->first_t, s->first_u)),
                       std::string("a T and a U in one strand: its kind is not told by its letters (T DNA, U RNA); "
                                   "--kind names it"));
  std::optional<Kind> one = strand1.kind(), two = partner ? partner->kind() : std::nullopt;
  // After these two steps the kinds are both set or both empty, so the fallback applies to both
  // strands or to neither. A DNA strand with an RNA partner keeps its own kind.
  if (!one) one = two;
  if (!two) two = one;
  const Kind fallback = form ? form->kind : Kind::kDna;
  return {one.value_or(fallback), two.value_or(fallback)};
}

}  // namespace strandor::forms
