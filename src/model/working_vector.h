// The working vector of a numerically differentiated observation equation and the step that
// turns its Jacobian into the entries of the row: shared by the equations in a local system
// and those through a transformation.
#pragma once

#include <cstddef>
#include <vector>

#include "model/equation_row.h"
#include "model/geometry.h"
#include "store/network_records.h"

namespace quavi {

// Values, their steps, and the unknown each belongs to (-1 for a value that is given or that
// only parametrises the function).
struct WorkingVector {
  std::vector<double> x, step;
  std::vector<int> unknown;

  void push(double value, double h, int u) {
    x.push_back(value);
    step.push_back(h);
    unknown.push_back(u);
  }
  int size() const { return static_cast<int>(x.size()); }
};

// Steps of a transformation's rotations (radians) and scales.
constexpr double kRotationStep = 0.00001;
constexpr double kScaleStep = 0.000001;

// The seven similarity values tx, ty, tz, rx, ry, rz, m with their steps; `shift_step` for the
// translations, which depends on the size of the coordinates they move.
inline void push_similarity(WorkingVector& w, const TransformationRecord& t, double shift_step) {
  for (int i = 0; i < 3; ++i) w.push(t.value[i], shift_step, t.unknown[i]);
  for (int i = 3; i < 6; ++i) w.push(t.value[i], kRotationStep, t.unknown[i]);
  w.push(t.value[6], kScaleStep, t.unknown[6]);
}

// Differentiates `deviation` (m outputs) over w through `cache` and adds the partials of output
// k to the row: the row drops the values without an unknown, and a value that names an unknown
// twice (a point that is both station and target) sums its contributions.
inline void add_partials(const VectorFunction& deviation, WorkingVector& w, int m, int k, JacobianCache& cache,
                         EquationRow& row) {
  std::vector<double> J(static_cast<std::size_t>(w.size()) * m);
  cached_jacobian(deviation, w.size(), m, cache, w.x.data(), w.step.data(), J.data());
  for (int j = 0; j < w.size(); ++j) row.add(w.unknown[j], J[static_cast<std::size_t>(j) * m + k]);
}

}  // namespace quavi
