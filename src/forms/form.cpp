/*
 * Keeps the fixed list of helical forms and looks them up by name or by the kinds of two strands.
 * Callers get pointers, references or a span into one static array, so these stay valid while the
 * program runs.
 */
#include "forms/form.hpp"

namespace strandor::forms {

namespace {

const Form kForms[] = {
    {"b-dna", Kind::kDna, "B-DNA (Arnott fibre: twist 36.0, rise 3.375 per pair)", &tables::kBDna},
    {"a-dna", Kind::kDna, "A-DNA (Arnott fibre: twist 32.7, rise 2.548 per pair)", &tables::kADna},
    {"a-rna", Kind::kRna, "A-RNA (Arnott poly(A).poly(U) fibre: twist 32.7, rise 2.812 per pair)", &tables::kARna},
};

}  // namespace

std::string_view kind_name(Kind kind) { return kind == Kind::kDna ? "DNA" : "RNA"; }

int base_index(char letter) {
  switch (letter) {
    case 'A': case 'a': return 0;
    case 'C': case 'c': return 1;
    case 'G': case 'g': return 2;
    case 'T': case 't': case 'U': case 'u': return 3;
    // Form::pair and Form::step use this result as an array index, so a letter must be known to be
    // a base before it reaches them.
    default: return -1;
  }
}

std::span<const Form> forms() { return kForms; }

const Form* find_form(std::string_view name) {
  for (const Form& f : kForms)
    if (f.name == name) return &f;
  return nullptr;
}

const Form& default_form(Kind strand1, Kind strand2) {
  // Relies on the order of kForms.
  return strand1 == Kind::kRna || strand2 == Kind::kRna ? kForms[2] : kForms[0];
}

std::string form_names() {
  std::string out;
  for (const Form& f : kForms) out += (out.empty() ? "" : ", ") + std::string(f.name);
  return out;
}

}  // namespace strandor::forms
