// From a sequence to the parameter table: the strands as written, their
// kinds, the default partner, the pairs and steps each position takes, and
// every refusal with what and where.
#include <gtest/gtest.h>

#include <string>

#include "forms/duplex.hpp"
#include "forms/errors.hpp"
#include "forms/placement.hpp"
#include "standard/rebuild.hpp"

namespace {

using namespace strandor::forms;
using strandor::standard::Frame;

// Runs `f`, which must throw InputError; returns its message.
template <class F>
std::string refusal(F f) {
  try {
    f();
  } catch (const InputError& e) {
    return e.what();
  }
  ADD_FAILURE() << "not refused";
  return "";
}

TEST(Strands, ReadTheirLettersAndKinds) {
  struct Case {
    const char* text;
    const char* letters;
    std::optional<Kind> kind;
  };
  const Case cases[] = {
      {"gattaca", "GATTACA", Kind::kDna},
      {"GAUUACA", "GAUUACA", Kind::kRna},
      {"GcGc", "GCGC", std::nullopt},
      {"GATU", "GATU", std::nullopt},  // both: told by --kind, or refused (strand_kinds)
  };
  for (const Case& c : cases) {
    const Strand s = read_strand(c.text, "--sequence");
    EXPECT_EQ(s.letters, c.letters);
    EXPECT_EQ(s.kind(), c.kind) << c.text;
  }
  EXPECT_EQ(refusal([] { read_strand("GATXACA", "--sequence"); }),
            "--sequence, position 4: 'X' is not a base (A C G T U, either case)");
  EXPECT_EQ(refusal([] { read_strand("GA TC", "--partner"); }),
            "--partner, position 3: ' ' is not a base (A C G T U, either case)");
  EXPECT_EQ(refusal([] { read_strand("GA\x01", "--sequence"); }),
            "--sequence, position 3: byte 1 is not a base (A C G T U, either case)");
  EXPECT_EQ(refusal([] { read_strand("", "--sequence"); }),
            "--sequence: an empty strand; one letter a base is expected (A C G T U)");
  EXPECT_EQ(complement_strand("GATTACA", Kind::kDna), "TGTAATC");
  EXPECT_EQ(complement_strand("GATTACA", Kind::kRna), "UGUAAUC");
}

// The kind rules: forced, else the letters, else the partner's, else the
// form's, else DNA.
TEST(Strands, TakeTheirKinds) {
  const Form* rna = find_form("a-rna");
  const Form* adna = find_form("a-dna");
  struct Case {
    const char* one;
    const char* two;  // nullptr: the default partner
    std::optional<Kind> forced;
    const Form* form;
    Kind kind1, kind2;
  };
  const Kind D = Kind::kDna, R = Kind::kRna;
  const Case cases[] = {
      {"GATC", nullptr, {}, nullptr, D, D},  {"GAUC", nullptr, {}, nullptr, R, R},
      {"GGCC", nullptr, {}, nullptr, D, D},  {"GGCC", nullptr, {}, rna, R, R},
      {"GGCC", "GGUC", {}, nullptr, R, R},   {"GATC", "GAUC", {}, nullptr, D, R},
      {"GGCC", "GGCC", {}, adna, D, D},      {"GGCC", "GGCC", {}, rna, R, R},
      {"GATC", "GGCC", {}, rna, D, D},       {"GATC", nullptr, R, nullptr, R, R},
      {"GATU", "GGCC", D, nullptr, D, D},    {"GAUC", "GATC", {}, adna, R, D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.one) + " / " + (c.two ? c.two : "-"));
    const Strand one = read_strand(c.one, "--sequence");
    std::optional<Strand> two;
    if (c.two) two = read_strand(c.two, "--partner");
    const Kinds k = strand_kinds(one, two, c.forced, c.form);
    EXPECT_EQ(k.strand1, c.kind1);
    EXPECT_EQ(k.strand2, c.kind2);
  }
  EXPECT_EQ(refusal([] { strand_kinds(read_strand("GAUTC", "--sequence"), std::nullopt, std::nullopt, nullptr); }),
            "--sequence, positions 3 and 4: a T and a U in one strand: its kind is not told by its letters (T DNA, U "
            "RNA); --kind names it");
  EXPECT_EQ(default_form(D, D).name, "b-dna");
  EXPECT_EQ(default_form(D, R).name, "a-rna");
  EXPECT_EQ(default_form(R, R).name, "a-rna");
}

Duplex design(const std::string& sequence, std::optional<std::string> partner = std::nullopt,
              std::vector<std::string> pairs = {}, const Form* form = nullptr, const StepTable* steps = nullptr) {
  DuplexRequest r;
  r.sequence = sequence;
  r.partner = partner;
  r.form = form;
  r.steps = steps;
  for (const std::string& p : pairs) r.pairs.push_back(read_pair_request(p));
  return design_duplex(r);
}

std::string names(const Duplex& d) {
  std::string out;
  for (const auto& row : d.table.rows) out += row.name() + " ";
  return out;
}

TEST(Duplexes, TakeTheirFormsPairsAndSteps) {
  const Duplex dna = design("GATTACA");
  EXPECT_EQ(dna.strand2, "TGTAATC");
  EXPECT_EQ(dna.form->name, "b-dna");
  EXPECT_EQ(names(dna), "G-C A-T T-A T-A A-T C-G A-T ");
  EXPECT_EQ(dna.table.rows[0].step, Six{});
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(dna.table.rows[i].pair, dna.form->pair(dna.strand1[i]));
  for (std::size_t i = 1; i < 7; ++i)
    EXPECT_EQ(dna.table.rows[i].step, dna.form->step(dna.strand1[i - 1], dna.strand1[i]));

  const Duplex rna = design("gauuaca");
  EXPECT_EQ(rna.strand2, "UGUAAUC");
  EXPECT_EQ(rna.form->name, "a-rna");

  const Duplex hybrid = design("GATTACAGATTACAGATTAC", "GUAAUCUGUAAUCUGUAAUC");
  EXPECT_EQ(hybrid.form->name, "a-rna");
  EXPECT_EQ(hybrid.kinds.strand1, Kind::kDna);
  EXPECT_EQ(hybrid.kinds.strand2, Kind::kRna);
  EXPECT_EQ(names(hybrid).substr(0, 12), "G-C A-U T-A ");
  EXPECT_EQ(design("GATTACA", std::nullopt, {}, find_form("a-dna")).form->name, "a-dna");

  // The example: a wobble at 4 and a sheared G.A at 6 give strand II
  // its letters there.
  const Duplex nc = design("GCGGAGUCGC", std::nullopt, {"4=wobble", "6=sheared"});
  EXPECT_EQ(nc.form->name, "a-rna");
  EXPECT_EQ(names(nc), "G-C C-G G-C G-U A-U G-A U-A C-G G-C C-G ");
  EXPECT_EQ(nc.strand2, "GCGAAUUCGC");
  ASSERT_TRUE(nc.named[3] && nc.named[5]);
  EXPECT_EQ(nc.named[3]->type->numbers->type, "GU_cWW");
  EXPECT_EQ(nc.table.rows[5].pair, nc.named[5]->parameters());
  // Steps away from the named pairs are the form's; those into and out of
  // them are not.
  EXPECT_EQ(nc.table.rows[1].step, nc.form->step('G', 'C'));
  EXPECT_EQ(nc.table.rows[7].step, nc.form->step('U', 'C'));
  EXPECT_NE(nc.table.rows[3].step, nc.form->step('G', 'G'));
  EXPECT_NE(nc.table.rows[6].step, nc.form->step('G', 'U'));

  // G opposite U is a wobble unless named; the other order too.
  const Duplex gu = design("GGUCC", "GGGCC");
  EXPECT_EQ(names(gu), "G-C G-C U-G C-G C-G ");
  ASSERT_TRUE(gu.named[2]);
  EXPECT_EQ(gu.named[2]->name(), "wobble");
  EXPECT_TRUE(gu.named[2]->swapped);
  // A '+' pair is written so.
  EXPECT_EQ(names(design("GAC", "GAC", {"2=tHH"})), "G-C A+A C-G ");
}

// The user's step table gives the steps, the form the pairs.
TEST(Duplexes, TakeTheirStepsFromAStepTable) {
  const StepTable table = read_step_table("AA 0.1 0.2 3.4 0.5 1 36\nAT 0 0 3.3 0 2 30\n", "t.txt");
  const Duplex d = design("AATT", std::nullopt, {}, nullptr, &table);
  EXPECT_EQ(d.table.rows[1].step, (Six{0.1, 0.2, 3.4, 0.5, 1, 36}));
  EXPECT_EQ(d.table.rows[2].step, (Six{0, 0, 3.3, 0, 2, 30}));
  EXPECT_EQ(d.table.rows[3].step, (Six{-0.1, 0.2, 3.4, -0.5, 1, 36}));
  EXPECT_EQ(d.table.rows[0].pair, find_form("b-dna")->pair('A'));
  EXPECT_EQ(refusal([&] { design("AATC", std::nullopt, {}, nullptr, &table); }),
            "--step-table t.txt: no step TC (nor GA, the same step read from strand II), which pairs 3 and 4 need");
}

// Named pairs side by side and at the ends: each stands where its place in
// the Watson-Crick duplex of the same strand I puts it (placement.hpp),
// relative to a Watson-Crick pair of both, to 1e-9.
TEST(Duplexes, PlaceNamedPairsWhereTheFormPutsTheirPlaces) {
  const Form& form = *find_form("a-rna");
  const Duplex named = design("GGAGGG", "CCAGCU", {"1=wobble", "3=sheared", "4=imino"}, &form);
  EXPECT_EQ(names(named), "G-U G-C A-G G-A G-C G-C ");
  const Duplex wc = design("GGAGGG", std::nullopt, {}, &form);
  const auto one = strandor::standard::rebuild(named.table), two = strandor::standard::rebuild(wc.table);
  auto relative = [](const Frame& from, const Frame& to) {
    return Frame{from.r.transpose() * to.r, from.r.transpose() * (to.o - from.o)};
  };
  for (std::size_t i = 0; i < 6; ++i) {
    Frame expected = relative(two.pairs[1].frame, two.pairs[i].frame);
    if (named.named[i]) {
      const char b1 = named.strand1[i];
      expected = strandor::standard::compose(
          expected, place_named_pair(*named.named[i], form.pair(b1), b1, complement(b1, Kind::kRna)).frame);
    }
    const Frame got = relative(one.pairs[1].frame, one.pairs[i].frame);
    EXPECT_LT((got.r - expected.r).norm(), 1e-9) << "pair " << i + 1;
    EXPECT_LT((got.o - expected.o).norm(), 1e-9) << "pair " << i + 1;
  }
}

// Every named pair, each order, in the middle of a duplex of each form: the
// steps into and out of it keep the helix's turn, so that the table reads
// as the right-handed helix it is (the rebuild's test for a left-handed one
// is the twists' sum; a '+' pair's frame is turned far about z, and its
// steps' twists, written in (-180, 180], lost a whole turn).
TEST(Duplexes, KeepTheHelixTurnRoundEveryNamedPair) {
  int pairs = 0;
  for (const char* form_name : {"b-dna", "a-dna", "a-rna"}) {
    const Form& form = *find_form(form_name);
    for (char b1 : {'A', 'C', 'G', 'U'})
      for (char b2 : {'A', 'C', 'G', 'U'})
        for (const NamedPair& p : named_pairs(b1, b2)) {
          const std::string one = std::string("GCGCG") + b1 + "CGCGCG";
          std::string two = complement_strand(one, Kind::kRna);
          two[6] = b2;
          const Duplex named = design(one, two, {"6=" + p.family()}, &form);
          const Duplex wc = design("GCGCG" + std::string(1, b1) + "CGCGCG", std::nullopt, {}, &form);
          double turn = 0, wc_turn = 0;
          for (std::size_t i = 1; i < named.table.rows.size(); ++i) {
            turn += named.table.rows[i].step[5];
            wc_turn += wc.table.rows[i].step[5];
          }
          SCOPED_TRACE(std::string(form_name) + " " + p.family() + " " + b1 + "." + b2);
          EXPECT_NEAR(turn, wc_turn, 30.0);
          EXPECT_FALSE(strandor::standard::rebuild(named.table).z_form);
          ++pairs;
        }
  }
  EXPECT_EQ(pairs, 3 * 36);  // every named pair of A C G U letters
}

TEST(Duplexes, RefuseWithWhatAndWhere) {
  struct Case {
    const char* sequence;
    const char* partner;  // nullptr: the default
    std::vector<std::string> pairs;
    const char* says;
  };
  const Case cases[] = {
      {"GATC", "GATCC", {}, "--partner: 5 letters; --sequence has 4, and the two strands pair letter for letter"},
      {"GATC", nullptr, {"5=wobble"}, "--pair 5=wobble: there is no pair 5; the sequence has 4 pairs"},
      {"GGUC", nullptr, {"2=wobble", "2=imino"}, "--pair 2=imino: pair 2 is named twice (also --pair 2=wobble)"},
      {"GGAC", "GACC", {},
       "pair 3 (--sequence position 3, strand II position 2): A.A is no Watson-Crick pair; name it with --pair "
       "3=NAME: the names that fit A.A: tHH, tWH, tHW"},
      {"GGAC", "GACC", {"3=sheared"},
       "--pair 3=sheared: sheared does not fit A.A at pair 3 (--sequence position 3, strand II position 2); the names "
       "that fit A.A: tHH, tWH, tHW"},
      {"GGTC", "GGCC", {},
       "pair 3 (--sequence position 3, strand II position 2): T.G is no Watson-Crick pair; name it with --pair "
       "3=NAME: the names that fit T.G: wobble (cWW)"},
      {"GGCC", "GGCC", {"2=wobble"},
       "--pair 2=wobble: wobble does not fit G.C at pair 2 (--sequence position 2, strand II position 3); the names "
       "that fit G.C: reverse-wc (tWW), none: Watson-Crick"},
      {"GGCC", "GGTC", {}, "pair 2 (--sequence position 2, strand II position 3): G.T is no Watson-Crick pair"},
      {"GCCG", "CCGC", {}, "no named pair fits C.C"},
      {"GGGG", nullptr, {"2=cWW"},
       "--pair 2=cWW: cWW with G on strand I fits more than one base on strand II (U, T, A): give strand II with "
       "--partner"},
      {"CCCC", nullptr, {"2=sheared"}, "--pair 2=sheared: sheared does not fit C on strand I; the names that do:"},
      {"GGGG", nullptr, {"2=cSH"},
       "--pair 2=cSH: cSH with G on strand I needs a U on strand II, which is DNA: give it with --partner"},
      {"GAUTC", nullptr, {}, "--sequence, positions 3 and 4: a T and a U in one strand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const std::string said = refusal([&] {
      design(c.sequence, c.partner ? std::optional<std::string>(c.partner) : std::nullopt, c.pairs);
    });
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  struct PairCase {
    const char* text;
    const char* says;
  };
  const PairCase pair_cases[] = {
      {"4", "--pair 4: K=NAME expected"},
      {"=wobble", "--pair =wobble: K=NAME expected"},
      {"4=", "--pair 4=: K=NAME expected"},
      {"0=wobble", "--pair 0=wobble: '0' is not a pair position (a positive integer)"},
      {"x=wobble", "'x' is not a pair position"},
      {"4=wibble", "--pair 4=wibble: 'wibble' is no named pair; the names: wobble, sheared, imino,"},
  };
  for (const PairCase& c : pair_cases) {
    const std::string said = refusal([&] { read_pair_request(c.text); });
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
}

}  // namespace
