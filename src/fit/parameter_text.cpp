/*
 * Turns the fit's numbers into the fixed-width text of a parameter record, and takes a number back
 * from that text. written_value formats with field_text and parses the result, so a caller can
 * measure a fit on the digits the file will hold.
 */
#include "fit/parameter_text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fit/structure.hpp"

namespace strandor::fit {

std::string family_label(const PairLetters& l) {
  return std::string{l.b1, ' ', l.b2, ' ', l.edge1, ' ', l.edge2, l.orient};
}

std::string field_text(double value) {
  if (!std::isfinite(value)) throw InputError("the fit gave a value that is not a number");
  // Decimals are dropped until the text is exactly eight characters wide: -123.45678 needs nine
  // with four decimals, so it becomes -123.457.
  for (int decimals = 4; decimals >= 0; --decimals) {
    char buffer[64];
    double v = value;
    std::snprintf(buffer, sizeof buffer, "%8.*f", decimals, v);
    std::string text = buffer;
    // No "-0.0000": a negative zero is written as zero.
    if (std::strtod(text.c_str(), nullptr) == 0.0) {
      std::snprintf(buffer, sizeof buffer, "%8.*f", decimals, 0.0);
      text = buffer;
    }
    if (text.size() == 8) return text;
  }
  throw InputError("the value " + std::to_string(value) + " does not fit the parameter file's 8 columns");
}

float written_value(double value) {
  // Numbers this large skip field_text, whose exception for a value too wide would otherwise end
  // the caller's work.
  if (!std::isfinite(value) || std::abs(value) >= 1e7) return static_cast<float>(value);
  return std::strtof(field_text(value).c_str(), nullptr);
}

std::string record_text(const PairLetters& l, const StepParameters& s, const PairParameters& p) {
  std::string out = family_label(l) + "  ";
  for (float v : {s.tilt, s.roll, s.twist, s.shift, s.slide, s.rise, p.buckle, p.opening, p.propeller, p.stagger,
                  p.shear, p.stretch})
    out += field_text(static_cast<double>(v));
  return out + "\n";
}

}  // namespace strandor::fit
