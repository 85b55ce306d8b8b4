#include "fit/structure_file.hpp"

#include <stdexcept>

#include <gemmi/mmread.hpp>

namespace strandor::fit {

std::vector<FileChain> read_first_model(std::string contents, const std::string& name) {
  gemmi::Structure st;
  try {
    st = gemmi::read_structure_from_char_array(contents.data(), contents.size(), name);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
  std::vector<FileChain> chains;
  if (st.models.empty()) return chains;
  for (const gemmi::Chain& chain : st.models.front().chains) {
    FileChain c;
    c.name = chain.name;
    for (const gemmi::Residue& r : chain.residues) {
      FileResidue fr;
      fr.name = r.name;
      fr.number = r.seqid.num.value;
      fr.icode = r.seqid.icode;
      fr.water = r.is_water();
      for (const gemmi::Atom& a : r.atoms) fr.atoms.push_back({a.name, a.altloc, a.pos.x, a.pos.y, a.pos.z});
      c.residues.push_back(std::move(fr));
    }
    chains.push_back(std::move(c));
  }
  return chains;
}

}  // namespace strandor::fit
