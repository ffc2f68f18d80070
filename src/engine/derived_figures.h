// The figures the outputs print beside the adjusted values that are derived from the final
// adjustment rather than read from a record: the largest point effects, the detectable errors
// of the observations, the normal form of planes and the other forms of rotations with their accuracies, and the t quantile of the
// run's tests. Computed once, after the last solve and before anything is written.
#pragma once

#include <map>

#include "engine/detectable_errors.h"
#include "engine/point_effects.h"
#include "engine/rotation_accuracy.h"

namespace quavi {

struct Run;

struct DerivedFigures {
  PointEffects point_effects;
  // By parameter name id: the planes, and the camera rotations in the "RotationsMatrixTyp" of
  // the run.
  std::map<int, PlaneForm> planes;
  std::map<int, RotationForms> camera_rotations;
  // By transformation name id: the rotation of the 7-parameter transformations, which build
  // their matrix as omega/phi/kappa whatever the setting says.
  std::map<int, RotationForms> transformation_rotations;
  // k / sqrt(r) of the observations by MWERT record (see compute_detectable_error_factors).
  std::map<int, double> detectable_error_factors;
  // The t quantile of the run's redundancy and "TTestAlpha": the bound of the significance
  // marks of changes and of the functions' test values.
  double t_quantile = 0.0;
  // The observations the last solution assembled, and the outliers: records that are neither
  // assembled nor function records (eliminated observations and those deleted by the user).
  int assembled_observations = 0;
  int outliers = 0;
};

DerivedFigures compute_derived_figures(Run& run);

}  // namespace quavi
