/*
 * Converts the model in two passes over its chains. The first copies residues, and atoms on
 * request, into a single gemmi model; the second groups the chains into entities by kind and
 * residue names. The passes are tied together only by the chain id, stored as each residue's
 * subchain and listed in its entity, so both must skip the same empty chains.
 */
#include "model/formats/gemmi_structure.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace strandor::model::formats {

gemmi::PolymerType polymer_type(Kind kind) {
  return kind == Kind::kDna ? gemmi::PolymerType::Dna : gemmi::PolymerType::Rna;
}

gemmi::Structure to_structure(const Model& model, const std::string& name, const Provenance& provenance,
                              bool with_atoms) {
  gemmi::Structure st;
  st.name = name;
  st.input_format = gemmi::CoorFormat::Unknown;
  gemmi::SoftwareItem software;
  software.name = provenance.program;
  software.version = provenance.version;
  software.classification = gemmi::SoftwareItem::ModelBuilding;
  software.pdbx_ordinal = 1;
  st.meta.software.push_back(software);

  // A helix of no pairs has empty strands: they are left out (gemmi's
  // writers expect every chain to hold a residue).
  gemmi::Model gm("1");
  for (const ModelChain& chain : model.chains) {
    if (chain.residues.empty()) continue;
    gemmi::Chain gc(chain.id);
    gc.residues.reserve(chain.residues.size());
    int number = 0;
    for (const ModelResidue& r : chain.residues) {
      gemmi::Residue gr;
      gr.name = r.name;
      // Numbers restart at 1 in each chain. The increment here must come before label_seq reads
      // the number; write_chain_rows prints the same i + 1, so head and rows agree.
      gr.seqid = gemmi::SeqId(++number, ' ');
      gr.label_seq = number;
      gr.subchain = chain.id;
      gr.entity_type = gemmi::EntityType::Polymer;
      gr.het_flag = 'A';
      if (with_atoms) gr.atoms.reserve(r.atoms.size());
      for (const ModelAtom& a : r.atoms) {
        // Without atoms the residues still go in, since the head's categories need the sequence.
        if (!with_atoms) break;
        gemmi::Atom ga;
        ga.name = a.name;
        ga.element = gemmi::Element(a.element);
        ga.pos = gemmi::Position(a.xyz.x(), a.xyz.y(), a.xyz.z());
        ga.occ = 1.0f;
        ga.b_iso = 0.0f;
        gr.atoms.push_back(std::move(ga));
      }
      gc.residues.push_back(std::move(gr));
    }
    gm.chains.push_back(std::move(gc));
  }
  st.models.push_back(std::move(gm));

  for (const ModelChain& chain : model.chains) {
    if (chain.residues.empty()) continue;
    std::vector<std::string> sequence;
    for (const ModelResidue& r : chain.residues) sequence.push_back(r.name);
    // Two DNA chains that both read DG, DC share entity 1 with two subchains; if the second read
    // DC, DC it would become entity 2.
    auto same = std::find_if(st.entities.begin(), st.entities.end(), [&](const gemmi::Entity& e) {
      return e.polymer_type == polymer_type(chain.kind) && e.full_sequence == sequence;
    });
    if (same != st.entities.end()) {
      same->subchains.push_back(chain.id);
      continue;
    }
    gemmi::Entity e(std::to_string(st.entities.size() + 1));
    e.entity_type = gemmi::EntityType::Polymer;
    e.polymer_type = polymer_type(chain.kind);
    e.subchains.push_back(chain.id);
    e.full_sequence = std::move(sequence);
    st.entities.push_back(std::move(e));
  }
  return st;
}

}  // namespace strandor::model::formats
