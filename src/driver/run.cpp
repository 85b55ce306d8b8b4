/*
 * Carries out one invocation: run() sorts the words into help, version, a --steps run, a
 * --sequence run or, failing those, the legacy run held by Run. There go() reads the header and,
 * in sequence mode, the step table and the sequence; pair_loop() then builds each pair into the
 * legacy atom table, the helix model or both, and write_outputs() moves the atoms and writes the
 * files. The flag legacy_ ties these stages together: once it is false, the atom table is gone and
 * the model file alone is written. A failure in the legacy run travels as a thrown Stop, which
 * run() turns into console text, error text and an exit status.
 */
#include "driver/run.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

#include "assembly/atom_table.hpp"
#include "assembly/coordinate_file.hpp"
#include "assembly/helix.hpp"
#include "assembly/report_file.hpp"
#include "basepair/base_pair.hpp"
#include "driver/command_line.hpp"
#include "driver/help.hpp"
#include "driver/model_output.hpp"
#include "driver/options.hpp"
#include "driver/parameter_file.hpp"
#include "driver/sequence_file.hpp"
#include "driver/step_line.hpp"
#include "driver/sequence_run.hpp"
#include "driver/steps_run.hpp"
#include "geometry/step_to_helical.hpp"
#include "textio/free_form.hpp"
#include "textio/units.hpp"
#include "model/helix_model.hpp"
#include "model/model_file.hpp"
#include "model/side_task.hpp"
#include "version.hpp"

namespace strandor {

namespace {

constexpr std::string_view kCreditLine =
    "Builds all-atom models of DNA and RNA double helices from helical parameters.";
constexpr std::string_view kLicenceLine = "Released under the MIT licence.";
constexpr std::string_view kAnnouncement = "        Coordinates of the generated model are storedin : ";
// The width is part of the console format, so an edit of the text that changes its length fails to
// compile.
static_assert(kAnnouncement.size() == 58);
constexpr std::string_view kDoubleRule = "          ==================OOO=================";

// The banner's "Version -1.0" is part of the console every legacy run
// writes, not the program's version (kVersion, which --version and the
// model files give).
std::string banner() {
  std::string out;
  for (std::string_view line : {"              ______________________________",
                                "              |                            |",
                                "              |          Strandor          |",
                                "              |        Version -1.0        |",
                                "              |____________________________|", ""})
    out += free_form::records_of({line});
  out += free_form::records_of({kCreditLine});
  out += free_form::records_of({""});
  out += free_form::records_of({kLicenceLine});
  return out;
}

// Announces the coordinate file: its name up to and including its first blank.
std::string announcement(const Word& outname) {
  const std::string_view name = outname.view();
  const std::size_t blank = name.find(' ');
  // The blank itself is kept: "ab.crd" followed by blanks is shown as "ab.crd" and one blank,
  // seven characters. A name that fills the whole word has no blank, and then no name is shown.
  const std::string_view shown = blank == std::string_view::npos ? std::string_view() : name.substr(0, blank + 1);
  std::string out = free_form::records_of({""});
  out += free_form::records_of({kAnnouncement, shown});
  out += free_form::records_of({""});
  out += free_form::records_of({kDoubleRule});
  out += free_form::records_of({""});
  return out;
}

Stop console_stop(const std::string& text) { return stop_code_1(free_form::records_of({text})); }

// The screw is filled by position, so the order here must stay that of its members.
model::Screw screw_of(const HelicalValues& h) {
  return {h.tilt, h.roll, static_cast<double>(h.twist), static_cast<double>(h.displacement),
          static_cast<double>(h.slip), static_cast<double>(h.rise)};
}

// Everything one run keeps from start to end.
class Run {
 public:
  Run(const RunOptions& options, const ModelRequest& model, std::ostream& out)
      : units_(options.directory),
        builder_(units_, options.template_path),
        out_(out),
        directory_(options.directory),
        request_(model) {}

  void go(const std::vector<std::string>& words);
  Units& units() { return units_; }
  // Lines for standard error after a normal end (the model's open steps,
  // and the note of a model that only the model file holds).
  const std::string& notes() const { return notes_; }

 private:
  bool model_wanted() const { return !request_.file.empty(); }
  // The legacy files cannot hold the model: with --model the run goes on
  // for the model file alone; without it the stop ends the run.
  void beyond_legacy_limit(const Stop& stop, const std::string& limit);
  // Valid up to i = npair + 1, since the last pair's step reaches one base beyond it.
  char sequence_base(int i) const;  // base i of the sequence, from 1
  void read_step_table();
  void check_sequence_steps();
  void pair_loop();
  void build_and_place(int i, const PairLetters& letters, PairParameters params, const HelicalValues& h);
  // Moves the atom table by every pair's step, in turn, each step moving
  // the atoms that were in the table when its pair was appended.
  void move_by_the_steps();
  void write_outputs();
  BuiltModel build_model() const {
    return strandor::build_model([&] { return helix_.chains(request_.kind); }, request_, directory_);
  }
  std::optional<Stop> write_model(BuiltModel built) {
    return strandor::write_model(std::move(built), request_, directory_, notes_);
  }

  // Stays ahead of builder_: members are initialised in the order they are declared, and the
  // builder is constructed from this object.
  Units units_;
  PairBuilder builder_;
  std::ostream& out_;
  std::filesystem::path directory_;
  ModelRequest request_;
  Header header_;
  StepTable steps_;
  BaseTables bases_;
  std::vector<char> long_sequence_;  // the sequence when it is longer than the base table
  // Held by pointer so that it can be released at a legacy limit. It is null exactly when legacy_
  // is false, so every use has to be behind that flag.
  std::unique_ptr<AtomTable> atoms_ = std::make_unique<AtomTable>();
  // Each appended pair's step and how many atoms the table then held.
  struct PendingStep {
    HelicalValues h;
    int atoms;
  };
  std::vector<PendingStep> steps_to_move_;
  CommandLineResult command_;
  // Working storage for the pair in hand, passed to the builder and then to the table and the
  // model, and used again for the next pair.
  BaseAtoms first_, second_;
  // False once the model is beyond a limit of the legacy files; the model
  // file is then the only file of the model.
  bool legacy_ = true;
  std::string limit_;
  model::HelixModel helix_;
  std::string notes_;
};

// Returns only when a model file is wanted, so the code after a call may go on, but must test
// legacy_ again before it touches the atom table. The limit kept for the closing note is the first
// one met.
void Run::beyond_legacy_limit(const Stop& stop, const std::string& limit) {
  if (!model_wanted()) throw stop;
  if (legacy_) limit_ = limit;
  legacy_ = false;
  atoms_.reset();
}

char Run::sequence_base(int i) const {
  const auto k = static_cast<std::size_t>(i - 1);
  return long_sequence_.empty() ? bases_.baseseq[k] : long_sequence_[k];
}

void Run::go(const std::vector<std::string>& words) {
  command_ = interpret_command_line(words, units_);
  // Written before any input is read, so a run that stops on bad input has already announced its
  // file.
  out_ << announcement(command_.outname);
  units_.open_or_create_for_writing(kReportUnit, kReportFileName);
  header_ = read_header(units_);
  const bool sequence_mode = header_.seqmode != 0;
  // Tested before any pair is read, because direct mode stores both strands in the base table, 2 *
  // npair letters, and would index past its end.
  if (!sequence_mode && header_.npair > kMaxDirectPairs)
    beyond_legacy_limit(console_stop("Pair count " + std::to_string(header_.npair) + " exceeds " +
                                     std::to_string(kMaxDirectPairs) + ", the limit in direct mode"),
                        "the pair count " + std::to_string(header_.npair) + " exceeds " +
                            std::to_string(kMaxDirectPairs) + ", the legacy limit in direct mode");
  if (sequence_mode && header_.npair > kMaxSequencePairs)
    beyond_legacy_limit(console_stop("Pair count " + std::to_string(header_.npair) + " exceeds " +
                                     std::to_string(kMaxSequencePairs) + ", the limit in sequence mode"),
                        "the pair count " + std::to_string(header_.npair) + " exceeds " +
                            std::to_string(kMaxSequencePairs) + ", the legacy limit in sequence mode");
  if (sequence_mode) {
    open_sequence_file(units_);
    read_step_table();
    if (header_.npair > kMaxSequencePairs) {
      // Three places more than the pairs, as read_sequence requires. Places the file does not fill
      // stay '\0', which check_sequence_steps takes as a missing base.
      long_sequence_.assign(static_cast<std::size_t>(header_.npair) + 3, '\0');
      read_sequence(units_, header_.npair, long_sequence_);
    } else {
      read_sequence(units_, header_.npair, bases_);
    }
    check_sequence_steps();
  }
  pair_loop();
  write_outputs();
}

// Reads a fixed number of step records, converts each to helical values once and keeps them by
// row, so that pair_loop only looks them up. Each row is echoed to the console as it is stored, so
// the rows before a faulty record are already printed when the run stops.
void Run::read_step_table() {
  for (int k = 0; k < kStepCount; ++k) {
    StepRecord r = read_step_record(units_);
    // The twist is tested as it was read, before the defaults are applied and the step is
    // converted.
    if (r.step.twist < 0.0f) throw negative_twist_stop();
    apply_step_defaults(r.step);
    const StepConversion c = step_to_helical(r.step, StepPrecision::kSequence);
    if (c.fault != StepFault::kNone)
      throw console_stop("Step record " + std::to_string(k + 1) + ": " + describe(c.fault));
    const auto i = static_cast<std::size_t>(k);
    // The label's middle character is skipped; find_step matches on the two letters joined here.
    steps_.bastep[i] = FixedText<2>::of(std::string{r.label[0], r.label[2]});
    steps_.tiltsave[i] = c.values.tilt;
    steps_.rollsave[i] = c.values.roll;
    steps_.twistsav[i] = c.values.twist;
    steps_.dispsave[i] = c.values.displacement;
    steps_.slipsave[i] = c.values.slip;
    steps_.hsave[i] = c.values.rise;
    out_ << step_line(r.label[0], r.label[2], c.values);
  }
}

// Looks up each step before the first pair is built. A sequence needs one base more than it has
// pairs: with npair = 3, ACGT gives the steps AC, CG and GT, while ACG stops at pair 3 with the
// step "G?".
void Run::check_sequence_steps() {
  for (int i = 1; i <= header_.npair; ++i) {
    const char a = sequence_base(i);
    const char b = sequence_base(i + 1);
    if (a != '\0' && b != '\0' && find_step(steps_, a, b)) continue;
    const std::string step{a == '\0' ? '?' : a, b == '\0' ? '?' : b};
    throw console_stop("Pair " + std::to_string(i) + ": the step " + step + " is not in the step table");
  }
}

void Run::pair_loop() {
  const bool sequence_mode = header_.seqmode != 0;
  const int npair = header_.npair;
  // Room for the pairs the header announces (up to a bound: the pairs that
  // come are what counts), bases of the common size.
  constexpr int kPairsReserved = 1 << 16;
  constexpr std::size_t kAtomsOfABase = 22;
  // The clamp also keeps a negative count from turning into a huge unsigned size: -5 reserves
  // nothing, and 1000000 reserves for 65536 pairs.
  if (model_wanted()) helix_.reserve(static_cast<std::size_t>(std::clamp(npair, 0, kPairsReserved)), kAtomsOfABase);
  for (int i = 1; i <= npair; ++i) {
    if (sequence_mode) {
      const char a = sequence_base(i);
      const char b = sequence_base(i + 1);
      // Dereferenced without a test because check_sequence_steps has already found this same step;
      // without that pass an unknown step would be undefined behaviour here.
      const int k = *find_step(steps_, a, b);
      const HelicalValues h = steps_.row(k);
      out_ << step_line(a, b, h);
      build_and_place(i, sequence_pair_letters(a), sequence_pair_parameters(), h);
    } else {
      PairRecord r = read_pair_record(units_);
      if (r.step.twist < 0.0f) throw negative_twist_stop();
      // The label's characters at 1, 3 and 5 are passed over.
      const PairLetters letters{r.label[0], r.label[2], r.label[4], r.label[6], r.label[7]};
      for (char base : {letters.b1, letters.b2})
        if (base_number(base) == 0)
          throw console_stop("Pair " + std::to_string(i) + ": \"" + std::string(1, base) +
                             "\" is not a base letter (A, G, C, U or T)");
      // The first strand takes places 0 to npair - 1 and the second npair to 2 * npair - 1, both
      // in pair order: with npair = 10, pair 1 goes to places 0 and 10. write_outputs reads them
      // back by the same rule. Beyond the legacy limit the table may be too small, and no report
      // needs it.
      if (legacy_) {
        bases_.baseseq[static_cast<std::size_t>(i - 1)] = letters.b1;
        bases_.basepert[static_cast<std::size_t>(i - 1)] = edge_symbol(letters.edge1);
        bases_.baseseq[static_cast<std::size_t>(npair + i - 1)] = letters.b2;
        bases_.basepert[static_cast<std::size_t>(npair + i - 1)] = edge_symbol(letters.edge2);
      }
      apply_step_defaults(r.step);
      const StepConversion c = step_to_helical(r.step, StepPrecision::kDirect);
      if (c.fault != StepFault::kNone) throw console_stop("Pair " + std::to_string(i) + ": " + describe(c.fault));
      build_and_place(i, letters, r.pair, c.values);
    }
  }
}

// Builds the pair's two bases, then gives them to each destination still in use. The atoms are
// stored unmoved here; the step is only noted beside them and applied in write_outputs.
void Run::build_and_place(int i, const PairLetters& letters, PairParameters params, const HelicalValues& h) {
  builder_.genbp(letters, params, first_, second_, header_.nyopt, i);
  // Tested before the append, so the table is never overrun. The run can leave the legacy files in
  // the middle of the pairs without losing any, because the helix model has been given each pair
  // since the first.
  if (legacy_ && !pair_fits(*atoms_, first_, second_))
    beyond_legacy_limit(console_stop("Pair " + std::to_string(i) + ": the model would exceed " +
                                     std::to_string(kMaxAtoms) + " atoms, the atom table's limit"),
                        "the model exceeds " + std::to_string(kMaxAtoms) + " atoms, the legacy atom table's limit");
  if (legacy_) {
    append_pair(*atoms_, i, letters.b1, first_, letters.b2, second_);
    // The count is taken after the append, so a pair is moved by its own step and by all later
    // ones. With 40 atoms a pair, the counts are 40, 80 and 120: pair 1 is moved three times, pair
    // 3 once.
    steps_to_move_.push_back({h, atoms_->natom});
  }
  if (model_wanted()) helix_.add_pair(letters.b1, first_, letters.b2, second_, screw_of(h));
}

void Run::move_by_the_steps() {
  // The order has to be that of the pairs, since rotations and shifts do not commute in general.
  // Clearing the list afterwards keeps a second call from moving the atoms again.
  for (const PendingStep& step : steps_to_move_) move_by_step(*atoms_, step.h, step.atoms);
  steps_to_move_.clear();
}

void Run::write_outputs() {
  // Has to return before anything below, which dereferences the released atom table.
  if (!legacy_) {
    units_.close_all();
    if (std::optional<Stop> failed = write_model(build_model())) throw *failed;
    notes_ += "model beyond the legacy files (" + limit_ + "): only the model file " + request_.file +
              " was written\n";
    return;
  }
  // The model is built while the atom table is moved and the legacy files
  // are written (it writes nothing itself); its file follows theirs.
  std::optional<BuiltModel> built;
  // Declared after built, so it is destroyed first; the task writes into built. Until the task is
  // joined or taken back, this thread must leave built alone and must not change helix_, request_
  // or directory_, which the task reads.
  model::SideTask side;
  const bool beside = model_wanted() && side.start([&] { built = build_model(); });
  move_by_the_steps();
  const bool sequence_mode = header_.seqmode != 0;
  // A negative count gives an empty report instead of a huge reservation.
  const int npair = header_.npair > 0 ? header_.npair : 0;
  std::vector<ReportPair> pairs;
  pairs.reserve(static_cast<std::size_t>(npair));
  for (int i = 1; i <= npair; ++i) {
    const auto a = static_cast<std::size_t>(i - 1);
    const auto b = static_cast<std::size_t>(npair + i - 1);
    // In sequence mode the base table holds the first strand alone, so the partner is worked out
    // from its letter and both edges are the plain '|'.
    if (sequence_mode) {
      const char first = bases_.baseseq[a];
      pairs.push_back({first, '|', '|', sequence_pair_letters(first).b2});
    } else {
      pairs.push_back({bases_.baseseq[a], bases_.basepert[a], bases_.basepert[b], bases_.baseseq[b]});
    }
  }
  write_report(units_, pairs, *atoms_);
  const std::string name = command_.outflag == 1 ? std::string(command_.outname.trimmed()) : kCoordinateFileName;
  const int lost = write_coordinate_file(units_, name, *atoms_);
  units_.close_all();
  // After this line the task no longer runs. If it was never started, or was taken back, built is
  // still empty and the model is built on this thread below.
  if (beside && !side.take_back()) side.join();
  std::optional<Stop> model_failed =
      model_wanted() ? write_model(built ? std::move(*built) : build_model()) : std::nullopt;
  // Raised only after the model file has been tried, so that lost atoms do not cost the user the
  // model and one error text reports both failures. The status is then that of the lost atoms.
  if (lost > 0) {
    std::string error = lost_atoms_message(lost);
    if (model_failed) error += model_failed->error();
    throw Stop("", error, kExitStopCode1);
  }
  if (model_failed) throw *model_failed;
}

}  // namespace

int run(const std::vector<std::string>& words, const RunOptions& options, std::ostream& out, std::ostream& err) {
  CommandWords command;
  try {
    command = take_options(words);
    // Skipped when an option replaces the run, so asking for help cannot be refused over a model
    // file.
    if (!command.instead_of_run) check_model_file_is_new(command, options.directory, options.template_path);
  } catch (const CommandLineRefusal& refusal) {
    err << "strandor: " << refusal.what() << "\n";
    return kExitStopCode1;
  }
  // A legacy line of one word that is an option's alias ("-h") means that
  // option; the checks above took it as the legacy line it also is.
  if (const Option* alias = alias_option(command.legacy)) alias->take(command, {});
  // The order of these tests is the precedence: help, version, --steps, --sequence, and last the
  // legacy run, which alone prints the banner.
  if (command.help) {
    out << help_text(options.template_path);
    return kExitNormal;
  }
  if (command.version) {
    out << "Strandor version " << kVersion << "\n";
    return kExitNormal;
  }
  if (!command.steps.empty()) return run_steps(command, options, out, err);
  if (!command.sequence.sequence.empty()) return run_sequence(command, options, out, err);
  out << banner();
  // Outside the try block because the handler still needs its units and notes.
  Run run(options, command.model, out);
  try {
    run.go(command.legacy);
  } catch (const Stop& stop) {
    out << stop.console();
    // Flushed before the error text is written, so that the console lines come first where both
    // streams share a terminal.
    out.flush();
    run.units().close_all_quietly();
    err << stop.error() << run.notes();
    return stop.status();
  }
  out.flush();
  err << run.notes();
  return kExitNormal;
}

}  // namespace strandor
