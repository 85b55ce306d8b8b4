// The PDB file: gemmi's PDB writer on the model as its structure, with the
// program and the open steps as REMARK 999 records.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include <gemmi/to_pdb.hpp>

#include "model/formats/gemmi_structure.hpp"
#include "model/formats/output_file.hpp"
#include "model/formats/writers.hpp"

namespace strandor::model {

namespace {

// PDB format v3.3: serial numbers in columns 7-11, residue numbers in 23-26,
// coordinates as 8.3 in columns 31-54.
constexpr std::size_t kPdbMaxSerial = 99999;
constexpr std::size_t kPdbMaxResidues = 9999;
// A coordinate has eight characters: -999.999 and 9999.999 fill them, and one more digit before
// the point would need a ninth.
constexpr double kPdbLowest = -999.9995;   // rounds to -1000.000 at or below
constexpr double kPdbHighest = 9999.9995;  // rounds to 10000.000 at or above

}  // namespace

// Checks each chain's residue count, then its coordinates, and the records of the whole model
// last; the first limit exceeded gives the answer. write_pdb calls it before any text is made.
std::optional<std::string> pdb_refusal(const Model& model) {
  std::size_t records = 0;  // atoms and TER records take serial numbers
  for (const ModelChain& c : model.chains) {
    if (c.residues.size() > kPdbMaxResidues)
      return "chain " + c.id + " has " + std::to_string(c.residues.size()) + " residues, more than the " +
             std::to_string(kPdbMaxResidues) + " a PDB file numbers";
    int number = 0;
    for (const ModelResidue& r : c.residues) {
      ++number;
      records += r.atoms.size();
      // The comparison is negated so that a NaN, which compares false with both bounds, is refused
      // too.
      for (const ModelAtom& a : r.atoms)
        for (int k = 0; k < 3; ++k)
          if (!(a.xyz[k] > kPdbLowest && a.xyz[k] < kPdbHighest))
            return "a coordinate of " + a.name + " in residue " + c.id + " " + std::to_string(number) + " " +
                   r.name + " does not fit the PDB format's columns";
    }
    // The chain's TER takes a number of its own: two chains of 240 atoms each make 482 records.
    ++records;
  }
  if (records > kPdbMaxSerial)
    return "the model has " + std::to_string(records) + " atom and TER records, more than the " +
           std::to_string(kPdbMaxSerial) + " a PDB file numbers";
  return std::nullopt;
}

namespace formats {

namespace {

// Fills a record with blanks to 80 columns; a longer line comes back at its full length, as resize
// would cut it.
std::string padded(std::string line) {
  if (line.size() < 80) line.resize(80, ' ');
  return line;
}

}  // namespace

std::string pdb_text(const Model& model, const std::string& name, const Provenance& provenance) {
  gemmi::Structure st = to_structure(model, name, provenance, true);
  st.raw_remarks.push_back(padded("REMARK 999 MODEL BUILT BY " + provenance.program + " VERSION " +
                                  provenance.version));
  for (const OpenStep& s : model.open_steps) {
    char line[128];
    // A step is named by its two residues, so step 4 reads RESIDUES 4-5.
    std::snprintf(line, sizeof line, "REMARK 999 OPEN STEP: CHAIN %s, RESIDUES %d-%d, O3'-P %.3f A", s.chain.c_str(),
                  s.step, s.step + 1, s.distance);
    // A negative contact, the default, stands for none and adds nothing; otherwise the text goes
    // on from the terminator, within what is left of the buffer.
    if (s.contact >= 0) std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), ", CONTACT %.2f A", s.contact);
    st.raw_remarks.push_back(padded(line));
  }
  for (const ReleasedNucleotide& n : model.released) {
    char line[160], alpha[32] = "NONE";
    // NONE stays for a residue with no link before it, whose alpha is NaN.
    if (!std::isnan(n.alpha)) std::snprintf(alpha, sizeof alpha, "%.1f", n.alpha);
    std::snprintf(line, sizeof line, "REMARK 999 RELEASED: CHAIN %s, RESIDUE %d, ALPHA %s, GAMMA %.1f, P %.1f",
                  n.chain.c_str(), n.residue, alpha, n.gamma, n.phase);
    st.raw_remarks.push_back(padded(line));
  }
  gemmi::PdbWriteOptions options;
  options.cryst1_record = false;
  options.link_records = false;
  options.ssbond_records = false;
  options.cispep_records = false;
  std::ostringstream os;
  gemmi::write_pdb(st, os, options);
  return os.str();
}

void write_pdb(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
               std::ostream* standard_output) {
  if (std::optional<std::string> why = pdb_refusal(model))
    throw ModelFileError{"model file " + file.string() + " not written: " + *why + "; write it as .cif"};
  // The whole text exists before write_file is called, so an exception while making it leaves the
  // file untouched.
  const std::string text = pdb_text(model, structure_name(file), provenance);
  write_file(file, [&](Sink& out) { out.add(text); }, standard_output);
}

}  // namespace formats

}  // namespace strandor::model
