// strandor-fit's input as the archive and a hostile file give it: records
// that must not reach the reader, the archive's old conventions, the cause
// of a file that gives no atoms, and pairs that are not pairs.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fit/structure.hpp"
#include "support/run_program.hpp"

namespace strandor::fit {
namespace {

const std::string kFitData = std::string(STRANDOR_TEST_DATA) + "/fit";
const std::string kFibre = std::string(STRANDOR_TEST_DATA) + "/examples/reference/fiber-bdna-12-base.pdb";

std::string fibre() { return strandor::testing::read_file(kFibre); }

StructureInput read_text(const std::string& text, const std::optional<std::string>& pairs = std::nullopt,
                         const ReadOptions& options = {}) {
  return read_structure_text(text, "in.pdb", pairs, options);
}

// The message of the InputError that reading throws, or "" when it reads.
std::string refusal(const std::string& text, const std::optional<std::string>& pairs = std::nullopt,
                    const ReadOptions& options = {}) {
  try {
    read_text(text, pairs, options);
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

// Two reads of one structure: the same bases (labels, letters, every atom
// the fit compares at the same place) and pairs.
void expect_same_bases(const StructureInput& got, const StructureInput& want) {
  ASSERT_EQ(got.bases.size(), want.bases.size());
  ASSERT_EQ(got.pairs.size(), want.pairs.size());
  for (std::size_t k = 0; k < want.bases.size(); ++k) {
    SCOPED_TRACE(want.bases[k].label);
    EXPECT_EQ(got.bases[k].label, want.bases[k].label);
    EXPECT_EQ(got.bases[k].letter, want.bases[k].letter);
    std::vector<std::string> names_got, names_want;
    for (const FitAtom& a : got.bases[k].atoms)
      if (a.name[0] != 'H') names_got.push_back(a.name);
    for (const FitAtom& a : want.bases[k].atoms)
      if (a.name[0] != 'H') names_want.push_back(a.name);
    EXPECT_EQ(names_got, names_want);
    for (const FitAtom& a : want.bases[k].atoms)
      for (const FitAtom& b : got.bases[k].atoms)
        if (a.name == b.name) {
          EXPECT_LT((a.xyz - b.xyz).norm(), 1e-9) << a.name;
        }
  }
  for (std::size_t k = 0; k < want.pairs.size(); ++k) {
    EXPECT_EQ(got.pairs[k].first, want.pairs[k].first);
    EXPECT_EQ(got.pairs[k].second, want.pairs[k].second);
  }
}

// The first atom line of a text and everything else.
std::pair<std::string, std::string> first_atom_line(const std::string& text) {
  const std::size_t at = text.find("\nATOM") + 1;
  const std::size_t end = text.find('\n', at);
  return {text.substr(at, end - at), text.substr(0, at) + "@" + text.substr(end)};
}

// A record of a residue of chain A that the fibre does not have.
std::string extra_atom_record() {
  return "ATOM    999  C1'  DC A  99       1.000   1.000   1.000  1.00  0.00           C";
}

// --- Records that must not reach the reader ------------------------------

// gemmi's PDB reader takes a line's first 120 bytes and skips the rest up to
// a LF, a NUL or any byte above 127, and reads what follows that byte as a
// line of its own: a record hidden in a long line, past a NUL or such a
// byte, or a file whose lines end in CR alone. Each case reads as the plain
// file does, or is refused naming what it holds.
TEST(FitInput, NothingButTheCoordinateRecordsReachTheReader) {
  const std::string plain = fibre();
  const StructureInput want = read_text(plain);
  const auto [line, rest] = first_atom_line(plain);
  const std::size_t line_at = rest.find('@');
  auto with_line = [&, rest = rest](const std::string& text) {
    std::string out = rest;
    out.replace(out.find('@'), 1, text);
    return out;
  };
  const std::string padded = line + std::string(130 - line.size(), ' ');
  struct Case {
    const char* what;
    std::string text;
    std::string refused;  // "": reads as the plain file
  };
  const Case cases[] = {
      {"a record past a NUL in a long line",
       with_line(padded + std::string(1, '\0') + extra_atom_record()),
       "it holds a NUL byte at byte offset " + std::to_string(line_at + padded.size()) +
           ", which no structure file holds"},
      {"a short LINK record past a NUL",
       with_line(padded + std::string(1, '\0') + "LINK         O3'  DC A   1                 P    DG A   2"),
       "NUL byte at byte offset " + std::to_string(line_at + padded.size())},
      {"a record past a byte above 127 in a long line", with_line(padded + "\xe9" + extra_atom_record()), ""},
      {"a DBREF2 with an offset too large past a byte above 127",
       with_line(padded + "\xe9" + "DBREF2 1ABC A     UNP                        9999999999  9999999999"), ""},
      {"a record in columns past 80 of an atom line", with_line(line + "  " + extra_atom_record()), ""},
      {"lines ended by CR alone", [&] {
         std::string t = plain;
         for (char& c : t)
           if (c == '\n') c = '\r';
         return t;
       }(),
       ""},
      {"lines ended by CR LF", [&] {
         std::string t;
         for (char c : plain) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return t;
       }(),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refused.empty()) {
      const std::string why = refusal(c.text);
      EXPECT_EQ(why, "");
      if (why.empty()) expect_same_bases(read_text(c.text), want);
    } else {
      EXPECT_NE(refusal(c.text).find(c.refused), std::string::npos) << refusal(c.text);
    }
  }
}

// --- The archive as it is ------------------------------------------------

// Small faithful copies of old archive files, made from the repository's own
// (tests/fit/README.md): the old atom names (C5M, O1P and O2P, "*" for "'"),
// single-letter DNA residue names, and the old fixed format's
// identification and line number in columns 73-80. Each reads as the
// current file it was made from.
TEST(FitInput, OldArchiveFilesReadAsTheirCurrentForm) {
  {
    SCOPED_TRACE("B-DNA fibre, bases only");
    expect_same_bases(read_text(strandor::testing::read_file(kFitData + "/fiber-bdna-12-old-format.pdb")),
                      read_text(fibre()));
  }
  {
    SCOPED_TRACE("430D");
    ReadOptions options;
    options.letter_of["CBV"] = 'C';
    const std::string pairs = strandor::testing::read_file(kFitData + "/srl-430d.pairs");
    const StructureInput old =
        read_text(strandor::testing::read_file(kFitData + "/srl-430d-old-format.pdb"), pairs, options);
    const StructureInput current = read_text(strandor::testing::read_file(kFitData + "/srl-430d.pdb"), pairs, options);
    expect_same_bases(old, current);
    for (const StructureBase& b : old.bases) {
      bool op1 = false;
      for (const FitAtom& a : b.atoms) op1 = op1 || a.name == "OP1";
      EXPECT_TRUE(op1 || b.label == "A:1") << b.label;  // the 5' residue has no phosphate
    }
  }
}

// A real entry as distributed with the old names (2D94: O5*, O1P and O2P,
// DNA residues named G and C): read by the current names, each residue DNA
// by its sugar.
TEST(FitInput, AnEntryWithTheOldNamesIsReadByTheCurrentOnes) {
  const StructureInput input =
      read_text(strandor::testing::read_file(std::string(STRANDOR_TEST_DATA) + "/model/crystals/2d94.pdb"));
  ASSERT_EQ(input.pairs.size(), 8u);
  for (const StructureBase& b : input.bases) {
    SCOPED_TRACE(b.label);
    auto has = [&](const char* name) {
      return std::any_of(b.atoms.begin(), b.atoms.end(), [&](const FitAtom& a) { return a.name == name; });
    };
    EXPECT_TRUE(has("C1'") && has("O5'") && has("C2'"));
    EXPECT_EQ(has("OP1") && has("OP2"), has("P"));  // a 5' residue has no phosphate
    EXPECT_FALSE(has("O1P") || has("C1*"));
    ASSERT_TRUE(b.rna.has_value());
    EXPECT_FALSE(*b.rna);
  }
}

std::string gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The fibre as mmCIF: an _atom_site loop with the columns named, one row an
// atom (auth_seq_id and auth_asym_id give the residue and chain).
std::string fibre_cif(const std::vector<std::string>& columns) {
  std::string cif = "data_fibre\nloop_\n";
  for (const std::string& c : columns) cif += "_atom_site." + c + "\n";
  std::istringstream in(fibre());
  int id = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) != 0) continue;
    auto field = [&](std::size_t from, std::size_t n) {
      std::string f = line.substr(from, n);
      f.erase(0, f.find_first_not_of(' '));
      f.erase(f.find_last_not_of(' ') + 1);
      return f;
    };
    for (const std::string& c : columns) {
      std::string v;
      if (c == "id") v = std::to_string(++id);
      else if (c == "type_symbol") v = field(76, 2);
      else if (c == "label_atom_id" || c == "auth_atom_id") v = "\"" + field(12, 4) + "\"";
      else if (c == "label_alt_id") v = ".";
      else if (c == "label_comp_id" || c == "auth_comp_id") v = field(17, 3);
      else if (c == "label_asym_id" || c == "auth_asym_id") v = field(21, 1);
      else if (c == "label_seq_id" || c == "auth_seq_id") v = field(22, 4);
      else if (c == "Cartn_x") v = field(30, 8);
      else if (c == "Cartn_y") v = field(38, 8);
      else if (c == "Cartn_z") v = field(46, 8);
      else if (c == "occupancy") v = "1";
      else if (c == "B_iso_or_equiv") v = "0";
      cif += v + " ";
    }
    cif += "\n";
  }
  return cif;
}

// A file that gives no atoms says why; a file the reader could not read
// before (compressed, label fields only) reads; a coordinate or a location
// the fit cannot take is named as what it is.
TEST(FitInput, WhatAFileHoldsIsNamedAsItIs) {
  const std::string plain = fibre();
  const StructureInput want = read_text(plain);
  const std::vector<std::string> labels = {"id",           "type_symbol", "label_atom_id", "label_alt_id",
                                           "label_comp_id", "label_asym_id", "label_seq_id", "Cartn_x",
                                           "Cartn_y",       "Cartn_z",     "occupancy",     "B_iso_or_equiv"};
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = plain;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // Residue A:1's atoms in two locations, B and C (B 0.5 A off).
  std::string two_locations;
  {
    std::istringstream in(plain);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ATOM", 0) == 0 && line.substr(21, 5) == "A   1") {
        std::string b = line, c = line;
        b[16] = 'B';
        c[16] = 'C';
        char x[16];
        std::snprintf(x, sizeof x, "%8.3f", std::stod(line.substr(30, 8)) + 0.5);
        c.replace(30, 8, x);
        two_locations += b + "\n" + c + "\n";
      } else {
        two_locations += line + "\n";
      }
    }
  }
  struct Case {
    const char* what;
    std::string text;
    std::string refused;  // "": reads as the plain file
  };
  const Case cases[] = {
      {"gzip-compressed", gzip(plain), ""},
      {"mmCIF with the author's fields", fibre_cif({"id", "type_symbol", "label_atom_id", "label_alt_id",
                                                    "label_comp_id", "label_asym_id", "label_seq_id", "Cartn_x",
                                                    "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv",
                                                    "auth_seq_id", "auth_asym_id"}),
       ""},
      {"mmCIF with label fields only", fibre_cif(labels), ""},
      {"mmCIF with labels and coordinates only",
       fibre_cif({"label_atom_id", "label_comp_id", "label_asym_id", "label_seq_id", "Cartn_x", "Cartn_y", "Cartn_z"}),
       ""},
      {"residue A:1 in locations B and C only", two_locations, ""},
      {"mmCIF without an _atom_site loop", "data_x\n_cell.length_a 10\n_cell.length_b 10\n",
       "cannot read the structure in.pdb: it holds no atoms (no _atom_site loop)"},
      {"mmCIF without residue numbers",
       fibre_cif({"label_atom_id", "label_comp_id", "label_asym_id", "Cartn_x", "Cartn_y", "Cartn_z"}),
       "its _atom_site loop has neither auth_seq_id nor label_seq_id: the residues have no numbers"},
      {"PDB without atoms", "HEADER    DNA\nREMARK   1 NOTHING\nEND\n",
       "cannot read the structure in.pdb: it holds no atoms (no ATOM or HETATM record)"},
      {"a damaged gzip stream", gzip(plain).substr(0, 200), "cannot decompress the structure file in.pdb"},
      {"a coordinate that is not a number", replaced("   1.913   5.344", "     nan   5.344"),
       "atom C1' of residue A:1 has a coordinate that is not a number"},
      {"a coordinate beyond the columns", replaced("   1.913   5.344", "12345.67   5.344"),
       "atom C1' of residue A:1 has a coordinate beyond +/-9999 A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refused.empty()) {
      const std::string why = refusal(c.text);
      EXPECT_EQ(why, "");
      if (why.empty()) expect_same_bases(read_text(c.text), want);
    } else {
      EXPECT_NE(refusal(c.text).find(c.refused), std::string::npos) << refusal(c.text);
    }
  }
  // Of residue A:1 in locations B and C, location B.
  const StructureInput b = read_text(two_locations);
  EXPECT_EQ(b.bases[0].atoms.size(), want.bases[0].atoms.size());
}

// --- Pairs that are not pairs --------------------------------------------

// A pair list names each residue once, never one with itself; the two
// chains paired antiparallel must be paired (the fibre with chain B moved
// 40 A off, or with chain B's residues in the wrong order, is not). Listed
// pairs that are not pairs are read, with a warning each.
TEST(FitInput, PairsThatAreNotPairsAreRefusedOrWarnedOf) {
  const std::string plain = fibre();
  // Chain B moved 40 A off; chain B's residues in the file from its 3' end.
  std::string moved, reversed, chain_b;
  std::vector<std::string> residues_b;
  {
    std::istringstream in(plain);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ATOM", 0) == 0 && line[21] == 'B') {
        char x[16];
        std::snprintf(x, sizeof x, "%8.3f", std::stod(line.substr(30, 8)) + 40.0);
        std::string m = line;
        m.replace(30, 8, x);
        moved += m + "\n";
        if (residues_b.empty() || residues_b.back().substr(22, 4) != line.substr(22, 4)) residues_b.emplace_back();
        residues_b.back() += line + "\n";
      } else {
        moved += line + "\n";
        if (line.rfind("END", 0) != 0) reversed += line + "\n";
      }
    }
    for (auto r = residues_b.rbegin(); r != residues_b.rend(); ++r) reversed += *r;
    reversed += "END\n";
  }
  struct Case {
    const char* what;
    std::string structure;
    std::optional<std::string> pairs;
    std::string refused;
  };
  const Case cases[] = {
      {"a residue paired with itself", plain, "A:1 B:24\nA:2 A:2\n", "pair list line 2: A:2 is paired with itself"},
      {"a residue in two pairs", plain, "A:1 B:24\n# a comment\nA:2 B:23\nB:24 A:3\n",
       "pair list line 4: B:24 is in the pair of line 1 too; a residue is in one pair at most"},
      {"a pair listed twice", plain, "A:1 B:24\nA:1 B:24\n", "pair list line 2: A:1 is in the pair of line 1 too"},
      {"two chains apart", moved, std::nullopt,
       "residues A:1 and B:24 (pair 1) are not a pair: their C1' atoms are 41.4 A apart, farther than any family of "
       "pairs reaches; the chains are not paired antiparallel residue by residue: give the pairs with --pairs"},
      {"two chains paired the wrong way round", reversed, std::nullopt,
       "residues A:1 and B:13 (pair 1) are not a pair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(refusal(c.structure, c.pairs).find(c.refused), std::string::npos) << refusal(c.structure, c.pairs);
  }
  const StructureInput listed = read_text(moved, std::string("A:1 B:24\nA:2 B:23\n"));
  ASSERT_EQ(listed.warnings.size(), 2u);
  EXPECT_EQ(listed.warnings[0],
            "pair list line 1: A:1 and B:24 may not be a pair: their C1' atoms are 41.4 A apart, farther than any "
            "family of pairs reaches");
  EXPECT_TRUE(read_text(plain, std::string("A:1 B:24\nA:2 B:23\n")).warnings.empty());
}

// --map takes a residue as another base only where its base hangs from C1'
// as that base's does. Pseudouridine (PSU) is joined by C5: made here from a
// uridine of the A-RNA fibre, its ring atoms named as pseudouridine's, it
// is refused as U with the atom that joins it; 5-bromocytidine (CBV, joined
// by N1 as C is) reads as C.
TEST(FitInput, AMappedResidueMustBeJoinedAsItsBaseIs) {
  const std::string arna =
      strandor::testing::read_file(std::string(STRANDOR_TEST_DATA) + "/examples/reference/fiber-arna-12-base.pdb");
  const std::map<std::string, std::string> psu = {{"N1", "C5"}, {"C2", "C4"}, {"O2", "O4"}, {"N3", "N3"},
                                                  {"C4", "C2"}, {"O4", "O2"}, {"C5", "N1"}, {"C6", "C6"}};
  std::string text;
  std::istringstream in(arna);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) == 0 && line.substr(17, 9) == "  U A   7") {
      const std::string name = line.substr(12, 4);
      std::string trimmed = name;
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      trimmed.erase(trimmed.find_last_not_of(' ') + 1);
      if (trimmed[0] == 'H') continue;
      std::string renamed = line;
      renamed.replace(17, 3, "PSU");
      if (const auto to = psu.find(trimmed); to != psu.end()) renamed.replace(12, 4, " " + to->second + " ");
      renamed.replace(0, 6, "HETATM");
      text += renamed + "\n";
    } else {
      text += line + "\n";
    }
  }
  ReadOptions map_psu;
  map_psu.letter_of["PSU"] = 'U';
  EXPECT_EQ(refusal(text, std::nullopt, map_psu),
            "residue A:7 (PSU) cannot be read as U: its base is joined to C1' by C5, not by N1 as U's is, so its "
            "atoms do not lie as the U template's");
  ReadOptions map_cbv;
  map_cbv.letter_of["CBV"] = 'C';
  EXPECT_EQ(refusal(strandor::testing::read_file(kFitData + "/srl-430d.pdb"),
                    strandor::testing::read_file(kFitData + "/srl-430d.pairs"), map_cbv),
            "");
}

}  // namespace
}  // namespace strandor::fit
