// The standard reference frame's parameter file (bp_step.par, bp_helical.par)
// through its reader, and what it read through the writer and the inverse.
//
// A refused file is a normal outcome. A finding is a crash or sanitizer
// report, a hang, or: a table that the writer's four-decimal file does not
// read back to within 5e-5 (except a step the rounding bends to 180
// degrees), or, for values of ordinary size, a rebuilt frame that is not
// finite or not a rotation.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "standard/errors.hpp"
#include "standard/parameter_file.hpp"
#include "standard/rebuild.hpp"

namespace {

using namespace strandor::standard;

bool ordinary(const ParameterTable& table) {
  for (const ParameterRow& row : table.rows)
    for (const Six* six : {&row.pair, &row.step})
      for (double v : *six)
        if (!(std::abs(v) < 1e6)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParameterTable table;
  try {
    table = read_parameter_file(text, "fuzz.par");
  } catch (const ParameterFileError&) {
    return 0;
  }
  if (table.rows.empty()) std::abort();
  const std::string written = write_parameter_file(table, 4);
  try {
    const ParameterTable back = read_parameter_file(written, "written.par");
    if (back.rows.size() != table.rows.size() || back.kind != table.kind) std::abort();
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      if (back.rows[i].name() != table.rows[i].name()) std::abort();
      for (int k = 0; k < 6; ++k) {
        const double tolerance = 5e-5 + 1e-15 * std::abs(table.rows[i].pair[k]) + 1e-15 * std::abs(table.rows[i].step[k]);
        if (std::abs(back.rows[i].pair[k] - table.rows[i].pair[k]) > tolerance) std::abort();
        if (std::abs(back.rows[i].step[k] - table.rows[i].step[k]) > tolerance) std::abort();
      }
    }
  } catch (const ParameterFileError& e) {
    if (e.field() != "tilt and roll") std::abort();
  }
  if (ordinary(table) && table.rows.size() <= 64) {
    const Rebuilt rebuilt = rebuild(table);
    for (const RebuiltPair& p : rebuilt.pairs)
      for (const Frame* f : {&p.frame, &p.base1, &p.base2}) {
        if (!f->r.allFinite() || !f->o.allFinite()) std::abort();
        if ((f->r.transpose() * f->r - Eigen::Matrix3d::Identity()).norm() > 1e-9) std::abort();
      }
  }
  return 0;
}
