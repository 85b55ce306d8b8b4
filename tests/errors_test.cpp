// Every failure the library raises can be caught as one type, strandor::Error,
// and says what went wrong in what(): a caller that is not main (a test, a
// fuzzer, a binding) needs no list of the library's exception types.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "driver/options.hpp"
#include "fit/structure.hpp"
#include "model/model_file.hpp"
#include "textio/error.hpp"
#include "textio/fixed_column.hpp"
#include "textio/free_form.hpp"

namespace strandor {
namespace {

struct Case {
  const char* what;
  std::function<void()> call;
  std::string message;  // a part of what()
};

TEST(Errors, EveryFailureIsAnErrorThatSaysWhy) {
  model::Model nan_model;
  nan_model.chains.push_back({"A", model::Kind::kDna, {{'C', "DC", {{"C1'", "C", {std::nan(""), 0, 0}}}}}});
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "strandor-errors-test.cif";
  const Case cases[] = {
      {"a fixed-column field", [] { fixed::parse_real("  1.2.3 ", 2); }, "bad character"},
      {"a free-form integer",
       [] {
         int n = 0;
         bool first = true;
         free_form::read_integers(
             [&]() -> std::optional<std::string> {
               if (!first) return std::nullopt;
               first = false;
               return std::string("1x");
             },
             std::span<int>(&n, 1));
       },
       "not an integer"},
      {"a command line", [] { take_options({"--modle", "m.cif"}); }, "unknown option --modle"},
      {"a model file", [&] { model::write_model_file(nan_model, scratch, model::ModelFormat::kMmcif, {"t", "0"}); },
       "not a finite number"},
      {"a structure file", [] { fit::read_structure("/nonexistent/strandor.pdb", std::nullopt, {}); },
       "/nonexistent/strandor.pdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

TEST(Errors, AStopCarriesItsTextsAndStatus) {
  try {
    throw stop_code_1("console record\n");
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "1\n");
    const auto* stop = dynamic_cast<const Stop*>(&e);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->console(), "console record\n");
    EXPECT_EQ(stop->status(), kExitStopCode1);
  }
}

}  // namespace
}  // namespace strandor
