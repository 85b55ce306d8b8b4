// The step fit: the steps in order, each fitted by least squares so that the
// next pair, built from its fitted pair parameters and placed from the
// model's own pair as built so far, lands on the structure's pair; errors
// never add up along the chain. The step moves the model as the program
// moves it (its step-to-helical conversion, its single-precision sines and
// cosines), and every step is measured on its values as written.
//
// A step starts from the one before (along a helix it is nearly this one),
// then from the best points of a coarse grid. A pair that no step the
// program accepts reaches (it would need a negative twist) gets the whole
// range searched, from the rotation the step must make, with every other
// family of the pair fitted and tried; a step that still misses is fitted
// together with the step before it.
#pragma once

#include <cstddef>
#include <vector>

#include "fit/fitter.hpp"
#include "fit/pair_fit.hpp"

namespace strandor::fit {

// What the steps settle: the families of each pair (with those the step
// search fitted), the one each pair is written with, and the steps.
struct StepsFit {
  std::vector<FamilyFits> families;
  std::vector<std::size_t> chosen;  // per pair, an index into its FamilyFits::fitted
  std::vector<StepFit> steps;       // one per pair; the last one moves the whole model only
};

// The steps of the pairs' fitted families, in order. The builder builds each
// pair written, as the rebuild does. Throws InputError for a pair no step
// the program accepts reaches.
StepsFit fit_steps(std::vector<FamilyFits> families, PairModel& model);

}  // namespace strandor::fit
