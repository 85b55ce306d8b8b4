/*
 * Chains the table's rows into pair frames and places standard bases with them. Each step is
 * composed onto a running frame, so a pair's position depends on all rows before it and their
 * order matters.
 */
#include "standard/rebuild.hpp"

#include "standard/standard_bases.hpp"

namespace strandor::standard {

Rebuilt rebuild(const ParameterTable& table, ZFormBases z_form) {
  const bool helical = table.kind == ParameterKind::kHelical;
  double twist = 0;
  for (std::size_t i = 1; i < table.rows.size(); ++i) twist += table.rows[i].step[5];
  Rebuilt out;
  // The comparison is strict, so a table with a single row, whose sum is 0, is not Z-form by
  // twist.
  out.z_form = z_form == ZFormBases::kAlways || (z_form == ZFormBases::kByTwist && twist < 0.0);
  Frame frame;
  for (const ParameterRow& row : table.rows) {
    const Placement step = helical ? place_helical(row.step) : place(row.step);
    frame = compose(frame, step.second);
    const PairBases bases = place_pair(row.pair, row.same_way);
    RebuiltPair pair{frame, compose(frame, bases.base1), compose(frame, bases.base2)};
    // Only the base frames change; the pair frame and the chain stay as they are.
    if (out.z_form) {
      pair.base1 = x_and_z_negated(pair.base1);
      pair.base2 = x_and_z_negated(pair.base2);
    }
    out.pairs.push_back(pair);
  }
  return out;
}

std::vector<PlacedAtom> place_standard_base(char letter, const Frame& frame) {
  std::vector<PlacedAtom> out;
  if (const StandardBase* base = standard_base(letter))
    for (const StandardAtom& atom : base->atoms) out.push_back({atom.name, frame.apply(atom.xyz())});
  return out;
}

}  // namespace strandor::standard
