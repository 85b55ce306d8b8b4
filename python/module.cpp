// strandor._core: the library for Python (pybind11). The public names and
// their documentation are in strandor/__init__.py, which turns paths, texts
// and gemmi structures into the bytes these functions take.
//
// Every build and every text is made with the GIL released, on the calling
// thread alone (no thread of the library's own), so that a thread pool of
// the caller's runs as many builds at once as it has threads. A model is
// immutable once built and may be read from any thread.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/legacy_build.hpp"
#include "api/sequence_build.hpp"
#include "driver/model_run.hpp"
#include "api/structure_analysis.hpp"
#include "fit/fitter.hpp"
#include "fit/report.hpp"
#include "fit/structure.hpp"
#include "model/model.hpp"
#include "model/model_file.hpp"
#include "standard/errors.hpp"
#include "standard/parameter_file.hpp"
#include "textio/error.hpp"
#include "textio/stop.hpp"
#include "version.hpp"

namespace py = pybind11;

namespace {

using strandor::model::Model;

// A text for Python: UTF-8, any other byte kept as a lone surrogate (so that
// str.encode("utf-8", "surrogateescape") gives the bytes back).
py::str text(const std::string& s) {
  // The decoder returns a new reference, or null with a Python error set. The null is turned into
  // a C++ exception at once, and reinterpret_steal takes over the reference without adding one, so
  // the string is neither leaked nor freed twice.
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// The lookup is made at each call, so the named module is needed only when the name is. After the
// first import Python finds the module in sys.modules, which keeps repeated lookups cheap. The GIL
// must be held.
py::object python_name(const char* module, const char* name) { return py::module_::import(module).attr(name); }

// Raises the Python error `name` of strandor._errors with the message and
// the attributes given.
[[noreturn]] void raise(const char* name, const std::string& message, const py::dict& attributes = {}) {
  // The exception object is made here rather than left to Python, because the attributes must be
  // on it before it is raised. PyErr_SetObject then sets the error indicator, and
  // error_already_set picks it up and carries it through the C++ frames. All of this needs the
  // GIL, so no caller may be inside a gil_scoped_release block.
  py::object type = python_name("strandor._errors", name);
  py::object error = type(text(message));
  for (auto item : attributes) py::setattr(error, item.first, item.second);
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

// What a stop says: its console records, then its standard-error lines but
// a bare status ("1", which the program writes for its console's message).
std::string stop_message(const strandor::Stop& stop) {
  // Each record loses its leading and trailing spaces, blank ones are dropped, and the rest are
  // joined by newlines with none at the end. The records "  A B  ", "   " and " C" become "A B", a
  // newline and "C".
  std::string message;
  auto add_lines = [&](const std::string& t) {
    std::istringstream in(t);
    for (std::string line; std::getline(in, line);) {
      const std::size_t b = line.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      message += (message.empty() ? "" : "\n") + line.substr(b, line.find_last_not_of(' ') + 1 - b);
    }
  };
  add_lines(stop.console());
  // With status 1, an error text of exactly "1\n" is left out, since it only repeats the status.
  // Any other text is added after the console records, even if it contains the status among other
  // lines.
  if (stop.error() != std::to_string(stop.status()) + "\n") add_lines(stop.error());
  return message;
}

// The message is the trimmed text for people, while the attributes keep the untrimmed output.
// console_before is what the run had printed before it stopped: it goes in front of the stop's own
// records in the console attribute, but not into the message.
[[noreturn]] void raise_stop(const strandor::Stop& stop, const std::string& console_before) {
  py::dict a;
  a["console"] = text(console_before + stop.console());
  a["stderr"] = text(stop.error());
  a["status"] = stop.status();
  raise("StopError", stop_message(stop), a);
}

// The library's errors as the Python errors of strandor._errors.
void translate(std::exception_ptr p) {
  // pybind11 calls this with the exception that left a bound function. The handlers are tried from
  // top to bottom, so a class derived from another must stay above it. An exception that no
  // handler matches leaves this function and goes on to the next translator. The error_already_set
  // thrown by raise travels the same way, and pybind11 then restores the Python error it holds.
  try {
    if (p) std::rethrow_exception(p);
  } catch (const strandor::Stop& stop) {
    // Only the stop itself is known here, so nothing can be put before its console. build_legacy
    // catches its own stops for that reason and does not rely on this handler.
    raise_stop(stop, "");
  } catch (const strandor::RunRefusal& refusal) {
    py::dict a;
    a["status"] = refusal.status;
    raise("InputError", refusal.what, a);
  } catch (const strandor::model::ModelFileError& e) {
    py::dict a;
    a["output_failure"] = e.output_failure;
    raise("ModelFileError", e.what(), a);
  } catch (const strandor::model::ModelRefusal& e) {
    raise("ModelError", e.what());
  } catch (const strandor::fit::InputError& e) {
    raise("StructureError", e.what());
  } catch (const strandor::standard::AnalysisError& e) {
    raise("StructureError", e.what());
  } catch (const strandor::standard::ParameterFileError& e) {
    py::dict a;
    a["file"] = text(e.file());
    a["line"] = e.line();
    a["field"] = text(e.field());
    raise("ParameterFileError", e.what(), a);
  } catch (const strandor::Error& e) {
    raise("Error", e.what());
  }
}

// These two words are also what a pickled state stores for a chain's kind, and model_from_state
// compares against "dna". A change of spelling here has to be made there too.
const char* kind_name(strandor::model::Kind k) { return k == strandor::model::Kind::kDna ? "dna" : "rna"; }

// The match is exact and case-sensitive, so "DNA" is refused. The ValueError is thrown while the
// input is being filled in, before a build starts or the GIL is released.
strandor::model::KindChoice kind_choice(const std::string& word) {
  if (word == "auto") return strandor::model::KindChoice::kAuto;
  if (word == "dna") return strandor::model::KindChoice::kDna;
  if (word == "rna") return strandor::model::KindChoice::kRna;
  throw py::value_error("kind must be \"auto\", \"dna\" or \"rna\", not \"" + word + "\"");
}

// A model as Python sees it: immutable, shared by its copies.
struct ModelData {
  // The atom count is derived from the model, not given: the PyModel constructor sums it once, and
  // the array makers size their buffers by it. It stays right because the data is const from then
  // on.
  Model model;
  std::string name;
  std::string console;
  std::size_t atoms = 0;
};

// Holds one shared pointer to const data, so copying a PyModel copies no atoms. Because nothing
// can change the data after construction, the methods may read it with the GIL released and
// without a lock.
class PyModel {
 public:
  // The data is filled through a non-const pointer and becomes const only when it moves into
  // data_. The atoms are counted after the model has been moved in, from d->model, because the
  // parameter is then in a moved-from state.
  PyModel(Model model, std::string name, std::string console) {
    auto d = std::make_shared<ModelData>();
    d->model = std::move(model);
    d->name = std::move(name);
    d->console = std::move(console);
    for (const auto& c : d->model.chains)
      for (const auto& r : c.residues) d->atoms += r.atoms.size();
    data_ = std::move(d);
  }
  const ModelData& data() const { return *data_; }

  // Without a name the model's own is used. The reference n points either at the caller's string
  // or into the shared data, both of which outlive the call, so the block without the GIL touches
  // no Python object. The result is plain bytes, and callers turn it into a str once the GIL is
  // held again.
  std::string file_text(strandor::model::ModelFormat format, const std::optional<std::string>& name) const {
    const std::string& n = name ? *name : data_->name;
    std::string out;
    {
      py::gil_scoped_release release;
      out = strandor::model::model_file_text(data_->model, format, n, strandor::api::provenance());
    }
    return out;
  }

  // Each atom's text `of(chain, residue, atom)`, in the file's order, as a
  // numpy array of str: filled in place where every text is ASCII (as
  // every name the dictionary gives is), else made from a list.
  template <class Of>
  py::object per_atom_text(Of&& of) const {
    // Only pointers to the model's strings are collected, so the accessor must return a reference
    // into data_. That is why the lambdas passed in spell out "-> const std::string&": with a
    // deduced return type they would return a temporary, and the pointer would dangle.
    std::vector<const std::string*> texts;
    texts.reserve(data_->atoms);
    // The width starts at one, so a model without atoms, or one whose texts are all empty, still
    // gets an array type with room for a character.
    std::size_t longest = 1;
    bool ascii = true;
    for (const auto& c : data_->model.chains)
      for (const auto& r : c.residues)
        for (const auto& a : r.atoms) {
          const std::string& t = of(c, r, a);
          texts.push_back(&t);
          longest = std::max(longest, t.size());
          for (char ch : t) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
        }
    if (!ascii) {
      py::list values;
      for (const std::string* t : texts) values.append(text(*t));
      return python_name("numpy", "array")(values);
    }
    // NumPy keeps such strings as fixed-width cells of four bytes a character, padded with zeros,
    // which is why the codes are written as 32-bit integers. With the names "P" and "C1'" the
    // width is 3, and "P" is written as 80, 0, 0. An ASCII byte equals its code point, so no
    // decoding is needed.
    py::array out(py::dtype("<U" + std::to_string(longest)), std::vector<py::ssize_t>{static_cast<py::ssize_t>(texts.size())});
    auto* code = static_cast<std::uint32_t*>(out.mutable_data());
    for (const std::string* t : texts) {
      for (std::size_t k = 0; k < longest; ++k) *code++ = k < t->size() ? static_cast<unsigned char>((*t)[k]) : 0;
    }
    return out;
  }

 private:
  std::shared_ptr<const ModelData> data_;
};

// The state a pickle keeps: everything the model holds, the coordinates as
// their bytes (so that they come back exactly).
constexpr int kPickleVersion = 1;

// Names, elements and coordinates are flat lists over the whole model, in chain, residue and atom
// order. The nesting is kept only by the atom count in each residue's tuple, which
// model_from_state uses to cut the lists up again. The positions in the tuple are the format: a
// changed meaning or order must be matched in model_from_state.
py::tuple model_state(const PyModel& m) {
  const ModelData& d = m.data();
  py::list chains, names, elements;
  std::vector<double> xyz;
  xyz.reserve(3 * d.atoms);
  for (const auto& c : d.model.chains) {
    py::list residues;
    for (const auto& r : c.residues) {
      residues.append(py::make_tuple(std::string(1, r.base), text(r.name), r.atoms.size()));
      for (const auto& a : r.atoms) {
        names.append(text(a.name));
        elements.append(text(a.element));
        // Three doubles go in for each atom, in the same turn as its name and element, so atom k
        // owns the bytes from 24k up to 24k + 24 of the packed coordinates.
        xyz.insert(xyz.end(), {a.xyz.x(), a.xyz.y(), a.xyz.z()});
      }
    }
    chains.append(py::make_tuple(text(c.id), kind_name(c.kind), residues));
  }
  py::list open;
  for (const auto& s : d.model.open_steps) open.append(py::make_tuple(text(s.chain), s.step, s.distance, s.contact));
  py::list released;
  for (const auto& n : d.model.released)
    released.append(py::make_tuple(text(n.chain), n.residue, n.alpha, n.gamma, n.phase));
  return py::make_tuple(kPickleVersion, text(d.name), text(d.console), chains, names, elements,
                        py::bytes(reinterpret_cast<const char*>(xyz.data()), xyz.size() * sizeof(double)), open,
                        released);
}

std::string bytes_of(const py::handle& h) {
  // A text as the bytes it was made from (see text()).
  py::object b = h.attr("encode")("utf-8", "surrogateescape");
  return b.cast<std::string>();
}

// Rebuilds the model by walking the nested chains with one running index into the flat lists. The
// size is tested before the first item is read, so an empty tuple is refused instead of being
// indexed. The atom total is not part of the state, as the PyModel constructor counts it anew.
PyModel model_from_state(const py::tuple& t) {
  // A state of eight items comes from a model that kept no released nucleotides.
  if ((t.size() != 8 && t.size() != 9) || t[0].cast<int>() != kPickleVersion) throw std::runtime_error("not a strandor.Model's state");
  Model model;
  const py::list names = t[4], elements = t[5];
  const std::string xyz = t[6].cast<std::string>();
  // This index runs on across residues and chains and is never reset, just as model_state filled
  // the lists. Resetting it would give later residues the first residue's atoms.
  std::size_t k = 0;
  for (py::handle ch : py::list(t[3])) {
    py::tuple c = py::reinterpret_borrow<py::tuple>(ch);
    strandor::model::ModelChain chain;
    chain.id = bytes_of(c[0]);
    chain.kind = c[1].cast<std::string>() == "dna" ? strandor::model::Kind::kDna : strandor::model::Kind::kRna;
    for (py::handle rh : py::list(c[2])) {
      py::tuple r = py::reinterpret_borrow<py::tuple>(rh);
      strandor::model::ModelResidue residue;
      residue.base = r[0].cast<std::string>().at(0);
      residue.name = bytes_of(r[1]);
      const auto n = r[2].cast<std::size_t>();
      for (std::size_t a = 0; a < n; ++a, ++k) {
        // Checked before the copy, since memcpy has no bounds of its own. With 48 bytes, atoms 0
        // and 1 fit; for k = 2 the test is 72 > 48, and the state is refused.
        if (24 * (k + 1) > xyz.size()) throw std::runtime_error("a strandor.Model's state holds too few coordinates");
        strandor::model::ModelAtom atom;
        atom.name = bytes_of(names[k]);
        atom.element = bytes_of(elements[k]);
        // A bytewise copy of three doubles: the string's buffer need not be aligned for a double,
        // and no digit is lost to a conversion through text.
        std::memcpy(atom.xyz.data(), xyz.data() + 24 * k, 24);
        residue.atoms.push_back(std::move(atom));
      }
      chain.residues.push_back(std::move(residue));
    }
    model.chains.push_back(std::move(chain));
  }
  for (py::handle sh : py::list(t[7])) {
    py::tuple s = py::reinterpret_borrow<py::tuple>(sh);
    // The braces fill the struct by position, so the order here has to follow both the fields of
    // the struct and the tuple written by model_state.
    model.open_steps.push_back({bytes_of(s[0]), s[1].cast<int>(), s[2].cast<double>(), s[3].cast<double>()});
  }
  // Position 8 exists only in the longer form of the state. In the shorter one the released list
  // stays empty.
  if (t.size() == 9)
    for (py::handle nh : py::list(t[8])) {
      py::tuple n = py::reinterpret_borrow<py::tuple>(nh);
      model.released.push_back(
          {bytes_of(n[0]), n[1].cast<int>(), n[2].cast<double>(), n[3].cast<double>(), n[4].cast<double>()});
    }
  return PyModel(std::move(model), bytes_of(t[1]), bytes_of(t[2]));
}

// Runs the legacy build and keeps its console text with the model. Unlike the other builds it
// catches the Stop itself, because the console written so far lives in a local variable that would
// be gone by the time translate saw the exception.
PyModel build_legacy(const py::bytes& parameter, const std::optional<py::bytes>& sequence, const std::string& templates,
                     const std::string& kind, bool bases_only, const std::string& name) {
  strandor::api::LegacyInput input;
  input.parameter_text = parameter;
  if (sequence) input.sequence_text = std::string(*sequence);
  input.template_path = templates;
  input.kind = kind_choice(kind);
  input.bases_only = bases_only;
  std::string console;
  Model model;
  std::optional<strandor::Stop> stop;
  {
    py::gil_scoped_release release;
    try {
      model = strandor::api::build_legacy(input, console);
    } catch (const strandor::Stop& s) {
      // The stop is only copied here. Raising it makes Python objects, which is not allowed until
      // the block has ended and the GIL is held again.
      stop = s;
    }
  }
  if (stop) raise_stop(*stop, console);
  return PyModel(std::move(model), name, std::move(console));
}

// The model `build` makes of `input` (with the options every build takes),
// with the GIL released.
template <class Input>
PyModel build_with(Input input, Model (*build)(const Input&), const std::string& templates, const std::string& kind,
                   bool bases_only, const std::string& name) {
  // The options are set while the GIL is held, and kind_choice may throw here. An exception from
  // the build itself unwinds through the release guard, which takes the GIL back, so translate can
  // create the Python error. These builds have no console, hence the empty string.
  input.template_path = templates;
  input.kind = kind_choice(kind);
  input.bases_only = bases_only;
  Model model;
  {
    py::gil_scoped_release release;
    model = build(input);
  }
  return PyModel(std::move(model), name, "");
}

PyModel build_sequence(const std::string& sequence, const std::optional<std::string>& partner,
                       const std::string& form, const std::vector<std::string>& pairs, const std::string& step_table,
                       const std::string& templates, const std::string& kind, bool bases_only,
                       const std::string& name) {
  // Only the fields particular to a sequence are set here; build_with adds the template path, the
  // kind and bases_only. The pairs and the partner are passed on unchecked by this function.
  strandor::api::SequenceInput input;
  input.sequence = sequence;
  input.partner = partner;
  input.form = form;
  input.pairs = pairs;
  input.step_table = step_table;
  return build_with(std::move(input), &strandor::api::build_sequence, templates, kind, bases_only, name);
}

PyModel build_steps(const py::bytes& text, const std::string& file, const std::string& templates,
                    const std::string& kind, bool bases_only, const std::string& name) {
  // Two names are in play: file goes into the input along with the text, while name becomes the
  // built model's name. The parameter text hides the function text() within this body.
  strandor::api::StepsInput input;
  input.text = text;
  input.name = file;
  return build_with(std::move(input), &strandor::api::build_steps, templates, kind, bases_only, name);
}

// The letters of --map, refused as strandor-fit refuses them.
strandor::fit::ReadOptions read_options(const std::map<std::string, std::string>& letters) {
  // Every entry must have a residue name that is not empty and exactly one capital letter: {"PSU":
  // "U"} is accepted, {"PSU": "u"} and {"PSU": "UU"} are refused. The length is tested first, so
  // letter[0] is read only when there is a letter.
  strandor::fit::ReadOptions options;
  for (const auto& [residue, letter] : letters) {
    if (residue.empty() || letter.size() != 1 || std::string("AGCUT").find(letter[0]) == std::string::npos)
      throw py::value_error("map takes RESIDUE: LETTER with a letter A, G, C, U or T, not \"" + residue + "\": \"" +
                            letter + "\"");
    options.letter_of[residue] = letter[0];
  }
  return options;
}

std::optional<std::string> optional_bytes(const std::optional<py::bytes>& b) {
  if (!b) return std::nullopt;
  return std::string(*b);
}

py::array_t<double> rows_of(const std::vector<std::array<double, 6>>& rows) {
  // The shape is given in full, so an empty list of rows gives a 0 x 6 array and code that indexes
  // columns works without a special case. The unchecked view skips bounds tests; the loops stay
  // within the shape set here.
  py::array_t<double> a({static_cast<py::ssize_t>(rows.size()), py::ssize_t{6}});
  auto m = a.mutable_unchecked<2>();
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int k = 0; k < 6; ++k) m(static_cast<py::ssize_t>(i), k) = rows[i][static_cast<std::size_t>(k)];
  return a;
}

// Reads and analyses a structure without the GIL, then lays the result out as arrays and lists
// with it. Item i of the pair names, residues, pair parameters, origins and axes belongs to the
// same pair; the step and helical rows have an index of their own.
py::dict analyze(const py::bytes& contents, const std::string& name, const std::optional<py::bytes>& pair_list,
                 const std::map<std::string, std::string>& letters) {
  // The bytes are copied into C++ strings first, because the Python objects must not be used once
  // the GIL is released.
  const std::string raw = contents;
  const std::optional<std::string> pairs = optional_bytes(pair_list);
  const strandor::fit::ReadOptions options = read_options(letters);
  strandor::api::StructureAnalysis result;
  {
    py::gil_scoped_release release;
    result = strandor::api::analyse_structure(strandor::fit::read_structure_text(raw, name, pairs, options));
  }
  const strandor::standard::Analysis& a = result.analysis;
  std::vector<std::array<double, 6>> pair_rows, step_rows, helical_rows;
  py::list pair_names, residues;
  const auto n = static_cast<py::ssize_t>(a.pairs.size());
  py::array_t<double> origins({n, py::ssize_t{3}}), axes({n, py::ssize_t{3}, py::ssize_t{3}});
  auto o = origins.mutable_unchecked<2>();
  auto x = axes.mutable_unchecked<3>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const auto& p = a.pairs[static_cast<std::size_t>(i)];
    pair_rows.push_back(p.p);
    pair_names.append(text(p.name()));
    // The residue names come from a list beside the analysis, not from the pair itself, so the two
    // must run in step and be equally long.
    const auto& [first, second] = result.residues[static_cast<std::size_t>(i)];
    residues.append(py::make_tuple(text(first), text(second)));
    for (int k = 0; k < 3; ++k) {
      o(i, k) = p.frame.o[k];
      for (int c = 0; c < 3; ++c) x(i, c, k) = p.frame.r(k, c);  // row c: axis c
    }
  }
  for (const auto& s : a.steps) {
    // Both descriptions of a step are stored in the same turn, so row i of the step array and row
    // i of the helical array describe the same step.
    step_rows.push_back(s.step.p);
    helical_rows.push_back(s.helical.p);
  }
  py::dict out;
  out["pair_names"] = pair_names;
  out["residues"] = residues;
  out["pair_parameters"] = rows_of(pair_rows);
  out["step_parameters"] = rows_of(step_rows);
  out["helical_parameters"] = rows_of(helical_rows);
  out["pair_origins"] = origins;
  out["pair_axes"] = axes;
  out["z_form"] = a.z_form;
  return out;
}

// The standard parameter file of pair names, pair rows and step rows (one
// fewer than the pairs: step i from pair i to pair i + 1).
py::str parameter_file_text(const std::vector<std::string>& names, const py::array_t<double>& pairs,
                            const py::array_t<double>& steps, bool helical, int decimals) {
  // The two-index view throws if an array does not have exactly two dimensions, so the shape tests
  // below can ask for shape(1). Element access through the view is not bounds-checked, which is
  // why those tests must come before the loop.
  const auto p = pairs.unchecked<2>();
  const auto s = steps.unchecked<2>();
  const auto n = static_cast<py::ssize_t>(names.size());
  // Three names need 3 x 6 pair values and 2 x 6 step values. With no names at all the steps are
  // not examined, as n - 1 would be -1, a shape that no array has.
  if (p.shape(0) != n || p.shape(1) != 6 || (n > 0 && (s.shape(0) != n - 1 || s.shape(1) != 6)))
    throw py::value_error("the parameters do not fit the pairs");
  if (decimals != 2 && decimals != 4) throw py::value_error("decimals must be 2 or 4");
  strandor::standard::ParameterTable table;
  // The flag only says what the step rows mean. The numbers are not converted, so the caller must
  // pass helical values with helical set and step values without it.
  table.kind = helical ? strandor::standard::ParameterKind::kHelical : strandor::standard::ParameterKind::kStep;
  for (py::ssize_t i = 0; i < n; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    if (name.size() != 3) throw py::value_error("a pair name has three characters (\"C-G\"), not \"" + name + "\"");
    strandor::standard::ParameterRow row;
    row.base1 = name[0];
    // Only "+" marks the two bases as running the same way; any other middle character, not just
    // "-", gives false.
    row.same_way = name[1] == '+';
    row.base2 = name[2];
    for (int k = 0; k < 6; ++k) {
      row.pair[static_cast<std::size_t>(k)] = p(i, k);
      // A row carries the step that leads to its pair from the one before, so step row i - 1
      // belongs to pair i. The first pair has none and keeps the initial values of ParameterRow.
      if (i > 0) row.step[static_cast<std::size_t>(k)] = s(i - 1, k);
    }
    table.rows.push_back(row);
  }
  return text(strandor::standard::write_parameter_file(table, decimals));
}

// Fits a structure and returns the parameter file, the report and the per-pair and per-step
// numbers. The arguments are checked and copied first, the reading, fitting and report writing run
// without the GIL, and the Python values are made afterwards.
py::dict fit(const py::bytes& contents, const std::string& name, const std::optional<py::bytes>& pair_list,
             const std::map<std::string, std::string>& letters, const std::string& templates, int nyopt, bool rebuild) {
  if (nyopt != 0 && nyopt != 1) throw py::value_error("nyopt must be 0 or 1");
  const std::string raw = contents;
  const std::optional<std::string> pairs = optional_bytes(pair_list);
  const strandor::fit::ReadOptions read = read_options(letters);
  strandor::fit::FitOptions options;
  options.template_path = templates;
  options.nyopt = nyopt;
  options.rebuild = rebuild;
  strandor::fit::FitResult result;
  std::string report;
  {
    py::gil_scoped_release release;
    // The input stays alive through the whole block because the report is written from it as well
    // as from the result.
    const strandor::fit::StructureInput input = strandor::fit::read_structure_text(raw, name, pairs, read);
    result = strandor::fit::fit_structure(input, options);
    report = strandor::fit::report_text(result, input, "");  // no parameter file named, as `-o -`
  }
  std::vector<std::array<double, 6>> pair_rows, step_rows;
  py::list families, runners_up;
  std::vector<double> pair_rmsd, pair_floor, margin, step_rmsd;
  std::vector<int> atoms;
  for (const auto& p : result.pairs) {
    const auto& w = p.written;
    // The array carries no column names, so this order is the contract: three angles (buckle,
    // opening, propeller), then three displacements (stagger, shear, stretch). The step rows below
    // follow the same plan, with tilt, roll and twist before shift, slide and rise.
    pair_rows.push_back({w.buckle, w.opening, w.propeller, w.stagger, w.shear, w.stretch});
    const auto& l = p.letters;
    // Edge 2 and the orientation are joined without a space, so the letters A, T, W, W and C give
    // "A T W WC", the form that opens a pair's record in the direct-mode parameter files.
    families.append(text(std::string{l.b1, ' ', l.b2, ' ', l.edge1, ' ', l.edge2, l.orient}));
    runners_up.append(text(p.runner_up));
    pair_rmsd.push_back(p.rmsd);
    pair_floor.push_back(p.floor);
    margin.push_back(p.margin);
    atoms.push_back(p.atoms);
  }
  for (const auto& s : result.steps) {
    const auto& w = s.written;
    step_rows.push_back({w.tilt, w.roll, w.twist, w.shift, w.slide, w.rise});
    step_rmsd.push_back(s.rmsd);
  }
  // NumPy chooses the element type from the list it is given: integers for the atom counts, floats
  // for the rest.
  auto numbers = [](const auto& v) { return python_name("numpy", "array")(py::cast(v)); };
  py::dict out;
  out["parameter_text"] = text(result.parameter_file);
  out["report"] = text(report);
  out["families"] = families;
  out["pair_parameters"] = rows_of(pair_rows);
  out["step_parameters"] = rows_of(step_rows);
  out["pair_rmsd"] = numbers(pair_rmsd);
  out["pair_floor"] = numbers(pair_floor);
  out["pair_atoms"] = numbers(atoms);
  out["runners_up"] = runners_up;
  out["margins"] = numbers(margin);
  out["step_rmsd"] = numbers(step_rmsd);
  out["floor"] = result.floor;
  out["pairs_rmsd"] = result.pairs_rmsd;
  out["model_rmsd"] = result.model_rmsd;
  out["model_atoms"] = result.model_atoms;
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Strandor's library (see the strandor package for the documented names).";
  m.attr("version") = strandor::kVersion;
  // The path is a macro fixed when the module is compiled, so it names a place known at build
  // time.
  m.attr("default_templates") = STRANDOR_DATASET_PATH;
  py::register_exception_translator(translate);

  using strandor::model::ModelFormat;
  // No constructor is bound, so Python code gets a Model only from the build functions or from a
  // pickle. The properties have no setters and return new objects at each access: writing into a
  // returned array changes neither the model nor the next array.
  py::class_<PyModel>(m, "Model",
                      "A built model: chain A (strand I) and chain B (strand II), each 5' to 3', immutable.\n"
                      "Its file texts are the program's model files byte for byte; it pickles exactly.")
      .def_property_readonly("name", [](const PyModel& s) { return text(s.data().name); },
                             "the model's name: the mmCIF data block's, unless to_mmcif is given another")
      .def_property_readonly("console", [](const PyModel& s) { return text(s.data().console); },
                             "the legacy run's console, byte for byte the program's standard output")
      .def("__len__", [](const PyModel& s) { return s.data().atoms; })
      .def("to_mmcif", [](const PyModel& s, const std::optional<std::string>& name) {
             return text(s.file_text(ModelFormat::kMmcif, name));
           }, py::arg("name") = py::none(),
           "The PDBx/mmCIF file's text: the bytes `strandor --model NAME.cif` writes.")
      .def("to_pdb", [](const PyModel& s, const std::optional<std::string>& name) {
             return text(s.file_text(ModelFormat::kPdb, name));
           }, py::arg("name") = py::none(),
           "The PDB file's text: the bytes `strandor --model NAME.pdb` writes.")
      .def("write", [](const PyModel& s, const py::object& where) {
             // os.fsdecode accepts a str, bytes or path object, and bytes_of turns the result back
             // into bytes, so a file name that is not valid UTF-8 can still be used.
             const std::string path = bytes_of(python_name("os", "fsdecode")(where));
             const std::optional<ModelFormat> format = strandor::model::format_of(path);
             if (!format)
               raise("ModelFileError", "model file " + path + ": the name must end in " +
                                           strandor::model::accepted_extensions(),
                     py::dict(py::arg("output_failure") = false));
             // Released only after the format test, since raising the error for a bad extension
             // needs the GIL. From here on just C++ data is used.
             py::gil_scoped_release release;
             strandor::model::write_model_file(s.data().model, path, *format, strandor::api::provenance(), {}, nullptr, false);
           }, py::arg("path"),
           "Writes the model file, its format by the extension (.cif or .mmcif: PDBx/mmCIF; .pdb or .ent:\n"
           "PDB), as `strandor --model PATH` writes it: through a new file beside it, renamed over it,\n"
           "so a failure leaves the file as it was (strandor.ModelFileError).")
      .def("to_gemmi", [](const PyModel& s) {
             // Imported inside the method, so gemmi is needed only by callers of to_gemmi, not for
             // loading the module.
             py::object gemmi = py::module_::import("gemmi");
             py::object doc = gemmi.attr("cif").attr("read_string")(text(s.file_text(ModelFormat::kMmcif, std::nullopt)));
             return gemmi.attr("make_structure_from_block")(doc.attr("sole_block")());
           }, "The model as a gemmi.Structure, read from its mmCIF text (entities, chains, names as the file).")
      .def("__repr__", [](const PyModel& s) {
             const ModelData& d = s.data();
             return text("<strandor.Model '" + d.name + "': " + std::to_string(d.model.chains.size()) + " chains, " +
                         std::to_string(d.atoms) + " atoms, " + std::to_string(d.model.open_steps.size()) +
                         " open steps>");
           })
      .def_property_readonly("coordinates", [](const PyModel& s) {
             py::array_t<double> xyz({static_cast<py::ssize_t>(s.data().atoms), py::ssize_t{3}});
             auto w = xyz.mutable_unchecked<2>();
             // Chains, residues and atoms are walked in the same order as in per_atom_text and
             // residue_numbers, so index k means the same atom in every per-atom array.
             py::ssize_t k = 0;
             for (const auto& c : s.data().model.chains)
               for (const auto& r : c.residues)
                 for (const auto& a : r.atoms) {
                   for (int j = 0; j < 3; ++j) w(k, j) = a.xyz[j];
                   ++k;
                 }
             return xyz;
           }, "every atom's x, y, z in angstrom (N x 3, float64), in the file's order")
      .def_property_readonly("atom_names", [](const PyModel& s) {
             return s.per_atom_text([](auto&, auto&, auto& a) -> const std::string& { return a.name; });
           }, "each atom's name (\"C1'\", \"OP1\")")
      .def_property_readonly("elements", [](const PyModel& s) {
             return s.per_atom_text([](auto&, auto&, auto& a) -> const std::string& { return a.element; });
           }, "each atom's element (\"C\", \"N\", \"O\", \"P\", \"H\")")
      .def_property_readonly("residue_names", [](const PyModel& s) {
             return s.per_atom_text([](auto&, auto& r, auto&) -> const std::string& { return r.name; });
           }, "each atom's residue name (DA DC DG DT, A C G U)")
      .def_property_readonly("residue_numbers", [](const PyModel& s) {
             py::array_t<std::int64_t> numbers(static_cast<py::ssize_t>(s.data().atoms));
             // fill_n returns the position after the last value written, which carries the pointer
             // from residue to residue and chain to chain. Two residues of 20 and 21 atoms give
             // twenty 1s and then twenty-one 2s; the next chain starts again at 1.
             std::int64_t* n = numbers.mutable_data();
             for (const auto& c : s.data().model.chains)
               for (std::size_t r = 0; r < c.residues.size(); ++r)
                 n = std::fill_n(n, c.residues[r].atoms.size(), static_cast<std::int64_t>(r + 1));
             return numbers;
           }, "each atom's residue number, from its chain's 5' end")
      .def_property_readonly("chain_ids", [](const PyModel& s) {
             return s.per_atom_text([](auto& c, auto&, auto&) -> const std::string& { return c.id; });
           }, "each atom's chain (\"A\" strand I, \"B\" strand II)")
      .def_property_readonly("chains", [](const PyModel& s) {
             // The record is called with positional arguments, so their order here must agree with
             // the fields of Chain in strandor._records. The same holds for the two record types
             // below.
             py::object chain = python_name("strandor._records", "Chain");
             py::list out;
             for (const auto& c : s.data().model.chains) {
               py::list names;
               std::string sequence;
               for (const auto& r : c.residues) {
                 names.append(text(r.name));
                 sequence += r.base;
               }
               out.append(chain(text(c.id), kind_name(c.kind), text(sequence), py::tuple(names), c.residues.size()));
             }
             return py::tuple(out);
           }, "the chains, 5' to 3': strandor.Chain(id, kind, sequence, residue_names, residues)")
      .def_property_readonly("open_steps", [](const PyModel& s) {
             py::object open = python_name("strandor._records", "OpenStep");
             py::list out;
             // A negative contact stands for no value and becomes None; 0.0 is kept as a number.
             for (const auto& o : s.data().model.open_steps)
               out.append(open(text(o.chain), o.step, o.distance, o.contact < 0 ? py::object(py::none())
                                                                                 : py::object(py::float_(o.contact))));
             return py::tuple(out);
           }, "the steps left open: strandor.OpenStep(chain, step, distance, contact)")
      .def_property_readonly("released", [](const PyModel& s) {
             py::object record = python_name("strandor._records", "ReleasedNucleotide");
             py::list out;
             // Here a missing alpha is a NaN, not a negative number, since an angle may well be
             // negative. It needs isnan, as a NaN compares unequal even to itself.
             for (const auto& n : s.data().model.released)
               out.append(record(text(n.chain), n.residue,
                                 std::isnan(n.alpha) ? py::object(py::none()) : py::object(py::float_(n.alpha)),
                                 n.gamma, n.phase));
             return py::tuple(out);
           }, "the nucleotides whose A-DNA classes were let go to close a step: "
              "strandor.ReleasedNucleotide(chain, residue, alpha, gamma, phase)")
      .def(py::pickle(&model_state, &model_from_state));

  // None of the arguments of these functions has a default, so the Python side must pass each one,
  // with None for an absent optional. The py::arg names are matched to the C++ parameters by
  // position, so both lists must be changed together.
  m.def("build_legacy", &build_legacy, py::arg("parameter"), py::arg("sequence"), py::arg("templates"),
        py::arg("kind"), py::arg("bases_only"), py::arg("name"));
  m.def("build_sequence", &build_sequence, py::arg("sequence"), py::arg("partner"), py::arg("form"), py::arg("pairs"),
        py::arg("step_table"), py::arg("templates"), py::arg("kind"), py::arg("bases_only"), py::arg("name"));
  m.def("build_steps", &build_steps, py::arg("text"), py::arg("file"), py::arg("templates"), py::arg("kind"),
        py::arg("bases_only"), py::arg("name"));
  // The keyword "pairs" is the C++ parameter pair_list, the bytes of a pair list or None. In
  // parameter_file_text the same keyword is an array of numbers.
  m.def("analyze", &analyze, py::arg("contents"), py::arg("name"), py::arg("pairs"), py::arg("letters"));
  m.def("parameter_file_text", &parameter_file_text, py::arg("names"), py::arg("pairs"), py::arg("steps"),
        py::arg("helical"), py::arg("decimals"));
  m.def("fit", &fit, py::arg("contents"), py::arg("name"), py::arg("pairs"), py::arg("letters"),
        py::arg("templates"), py::arg("nyopt"), py::arg("rebuild"));
}
