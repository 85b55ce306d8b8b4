/*
 * Turns a request for a duplex into a checked list of pairs and then into a table of pair and step
 * parameters, one row a pair along strand I. The helpers above the two public functions write the
 * messages and find strand II's letter from a pair's name. The design first settles both strands'
 * letters and the pair at each position, throwing at the first thing that does not fit. Only then
 * does it chain the frames and take the steps from them. Arrays by pair share one 0-based index,
 * so entry i belongs to pair i + 1.
 */
#include "forms/duplex.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "forms/errors.hpp"
#include "forms/placement.hpp"
#include "standard/parameters.hpp"

namespace strandor::forms {

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// The braces make a string of three characters, so 'G' and 'U' give "G.U".
std::string pair_text(char base1, char base2) { return {base1, '.', base2}; }

// "sheared (tSH)" or "tHH": what a refusal lists for a pair.
std::string shown(const NamedPair& p) {
  return p.type->name.empty() ? p.family() : p.name() + " (" + p.family() + ")";
}

// Ends a refusal with what the caller could ask for instead. Complementary letters also get "none:
// Watson-Crick", since leaving out --pair is a choice there too.
std::string fitting(char base1, char base2) {
  std::vector<std::string> names;
  for (const NamedPair& p : named_pairs(base1, base2)) names.push_back(shown(p));
  if (complementary(base1, base2)) names.push_back("none: Watson-Crick");
  if (names.empty()) return "no named pair fits " + pair_text(base1, base2);
  return "the names that fit " + pair_text(base1, base2) + ": " + joined(names);
}

// Strand II's letter for a named pair without --partner.
char partner_by_name(const std::string& name, char base1, Kind kind2, const std::string& where) {
  std::vector<char> letters;
  // Each letter is kept once, however many pairs share the name, because the choices below go by
  // the number of different letters.
  for (const NamedPair& p : named_pairs_called(name))
    if (p.base1 == base1 && std::find(letters.begin(), letters.end(), p.base2) == letters.end())
      letters.push_back(p.base2);
  if (letters.empty()) {
    std::vector<std::string> names;
    for (char other : {'A', 'C', 'G', 'T', 'U'})
      for (const NamedPair& p : named_pairs(base1, other)) {
        const std::string n = shown(p) + " " + pair_text(base1, other);
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
      }
    throw InputError(where, name + " does not fit " + std::string(1, base1) + " on strand I; the names that do: " +
                                (names.empty() ? std::string("none") : joined(names)));
  }
  // A pyrimidine site takes the strand's own kind of base.
  const char own = kind2 == Kind::kDna ? 'T' : 'U';
  // The letters are distinct, so a count of two means exactly T and U: the same site in DNA and
  // RNA, which the strand's kind decides.
  if (letters.size() == 2 && std::count(letters.begin(), letters.end(), 'T') + std::count(letters.begin(), letters.end(), 'U') == 2)
    return own;
  if (letters.size() == 1) {
    // A single T or U of the other kind is refused, not swapped: if the name fits only U here and
    // strand II is DNA, the caller must write strand II out.
    if ((letters[0] == 'U' || letters[0] == 'T') && letters[0] != own)
      throw InputError(where, name + " with " + std::string(1, base1) + " on strand I needs a " +
                                  std::string(1, letters[0]) + " on strand II, which is " +
                                  std::string(kind_name(kind2)) + ": give it with --partner");
    return letters[0];
  }
  std::string options;
  for (char l : letters) options += (options.empty() ? "" : ", ") + std::string(1, l);
  throw InputError(where, name + " with " + std::string(1, base1) + " on strand I fits more than one base on strand II (" +
                              options + "): give strand II with --partner");
}

}  // namespace

PairRequest read_pair_request(std::string_view text) {
  const std::string where = "--pair " + std::string(text);
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size())
    throw InputError(where, "K=NAME expected: the pair's position K along strand I (1-based) and a name");
  PairRequest out;
  out.text = std::string(text);
  const std::string_view k = text.substr(0, equals);
  // from_chars takes no leading blank or plus sign and reports a number too large for an int. The
  // test of the end pointer refuses trailing characters, as in "3x=NAME".
  const auto [end, error] = std::from_chars(k.data(), k.data() + k.size(), out.position);
  if (error != std::errc() || end != k.data() + k.size() || out.position < 1)
    throw InputError(where, "'" + std::string(k) + "' is not a pair position (a positive integer)");
  out.name = std::string(text.substr(equals + 1));
  // Only the name's existence can be checked here; whether it fits the letters at K is known once
  // design_duplex has both strands.
  if (named_pairs_called(out.name).empty())
    throw InputError(where, "'" + out.name + "' is no named pair; the names: " + joined(pair_names()));
  return out;
}

Duplex design_duplex(const DuplexRequest& request) {
  const Strand one = read_strand(request.sequence, "--sequence");
  std::optional<Strand> two;
  if (request.partner) two = read_strand(*request.partner, "--partner");
  const std::size_t n = one.letters.size();
  if (two && two->letters.size() != n)
    throw InputError("--partner", std::to_string(two->letters.size()) + " letters; --sequence has " +
                                      std::to_string(n) + ", and the two strands pair letter for letter");
  Duplex out;
  // The kinds come first, since the default form is chosen by them.
  out.kinds = strand_kinds(one, two, request.kind, request.form);
  out.form = request.form ? request.form : &default_form(out.kinds.strand1, out.kinds.strand2);
  out.strand1 = one.letters;

  std::map<int, const PairRequest*> asked;
  for (const PairRequest& p : request.pairs) {
    const std::string where = "--pair " + p.text;
    // Checked again from below, because a request can be filled without read_pair_request and a
    // position starts as 0.
    if (p.position < 1 || static_cast<std::size_t>(p.position) > n)
      throw InputError(where, "there is no pair " + std::to_string(p.position) + "; the sequence has " +
                                  std::to_string(n) + " pairs");
    if (asked.count(p.position))
      throw InputError(where, "pair " + std::to_string(p.position) + " is named twice (also --pair " +
                                  asked[p.position]->text + ")");
    asked[p.position] = &p;
  }

  // Strand II's letter of each pair, along strand I.
  std::string opposite(n, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    if (two) {
      // Strand II is given 5' to 3' and runs against strand I: with 4 letters, pair 1 takes the
      // partner's letter 4.
      opposite[i] = two->letters[n - 1 - i];
    } else if (asked.count(static_cast<int>(i + 1))) {
      const PairRequest& p = *asked[static_cast<int>(i + 1)];
      opposite[i] = partner_by_name(p.name, one.letters[i], out.kinds.strand2, "--pair " + p.text);
    } else {
      opposite[i] = complement(one.letters[i], out.kinds.strand2);
    }
  }
  // Turned round to read 5' to 3', while opposite stays in pair order for the loops below.
  out.strand2.assign(opposite.rbegin(), opposite.rend());

  for (std::size_t i = 0; i < n; ++i) {
    const char b1 = one.letters[i], b2 = opposite[i];
    const int k = static_cast<int>(i + 1);
    const std::string where = "pair " + std::to_string(k) + " (--sequence position " + std::to_string(k) +
                              ", strand II position " + std::to_string(n - i) + ")";
    if (asked.count(k)) {
      const PairRequest& p = *asked[k];
      const std::optional<NamedPair> named = find_named_pair(p.name, b1, b2);
      if (!named)
        throw InputError("--pair " + p.text, p.name + " does not fit " + pair_text(b1, b2) + " at " + where + "; " +
                                                 fitting(b1, b2));
      // Each branch adds one entry or throws, which keeps out.named in step with the pairs.
      out.named.push_back(named);
    } else if (complementary(b1, b2)) {
      out.named.push_back(std::nullopt);
    } else if ((b1 == 'G' && b2 == 'U') || (b1 == 'U' && b2 == 'G')) {
      // Only G with U becomes a wobble unasked; G with T does not take this branch.
      out.named.push_back(find_named_pair("wobble", b1, b2));
    } else {
      throw InputError(where, pair_text(b1, b2) + " is no Watson-Crick pair; name it with --pair " + std::to_string(k) +
                                  "=NAME: " + fitting(b1, b2));
    }
  }

  // Kept as a local so that the reference below stays valid. A step table replaces the steps only:
  // the pair parameters still come from the form.
  const StepTable form_steps = StepTable::of(*out.form);
  const StepTable& steps = request.steps ? *request.steps : form_steps;
  std::vector<Six> wc_steps(n);
  for (std::size_t i = 1; i < n; ++i) {
    const char a = one.letters[i - 1], b = one.letters[i];
    // Looked up beside named pairs too, as the chain of Watson-Crick frames runs through every
    // position.
    const std::optional<Six> s = steps.step(a, b);
    if (!s)
      throw InputError("--step-table " + steps.file(),
                       "no step " + std::string{a, b} + " (nor " + complement_step(a, b) +
                           ", the same step read from strand II), which pairs " + std::to_string(i) + " and " +
                           std::to_string(i + 1) + " need");
    wc_steps[i] = *s;
  }

  // The pair frames: the Watson-Crick pairs' chained by the steps, each named
  // pair moved in its place.
  std::vector<standard::Frame> frames(n);
  // The running frame never takes in a named pair's move, so the pairs after one stand where they
  // would without it.
  standard::Frame wc;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) wc = standard::compose(wc, standard::place(wc_steps[i]).second);
    frames[i] = wc;
    if (out.named[i]) {
      const char b1 = one.letters[i];
      // A turned-over position counts only where the named pair there is a same_way one; elsewhere
      // it has no effect.
      const bool turned = out.named[i]->same_way() &&
                          std::find(request.turned_over.begin(), request.turned_over.end(),
                                    static_cast<int>(i + 1)) != request.turned_over.end();
      // The reference is the Watson-Crick pair of strand I's letter, so its partner is the
      // complement and not the letter actually opposite.
      const PairPlacement placed =
          place_named_pair(*out.named[i], out.form->pair(b1), b1, complement(b1, out.kinds.strand2), turned);
      frames[i] = standard::compose(wc, placed.frame);
    }
  }
  out.table.kind = standard::ParameterKind::kStep;
  for (std::size_t i = 0; i < n; ++i) {
    standard::ParameterRow row;
    row.base1 = one.letters[i];
    row.base2 = opposite[i];
    row.same_way = out.named[i] && out.named[i]->same_way();
    row.pair = out.named[i] ? out.named[i]->parameters() : out.form->pair(row.base1);
    // A step into or out of a named pair is written with its twist near the
    // form's: the twists then add up to the helix's turn, as the rebuild's
    // test for a left-handed helix (the twists' sum) and any reader expect,
    // also round a pair turned far about z.
    if (i > 0)
      row.step = out.named[i - 1] || out.named[i]
                     ? standard::with_twist_near(standard::relate(frames[i - 1], frames[i]).p, wc_steps[i][5])
                     : wc_steps[i];
    out.table.rows.push_back(row);
  }
  return out;
}

}  // namespace strandor::forms
