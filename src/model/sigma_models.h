// The a-priori standard-deviation models of the observation equations. Each model takes the
// observation's group (KLASS id), its individual standard deviation σ_i (0 = none, use the
// group's model) and, where the model needs it, a length in metres.
//
// The group holds the parts a, b, c of its model in `sigma[0..2]`; height-difference groups
// also hold a model kind (`sigma_model`, "ZielweitenTyp"). Models that depend on a length raise
// the context's coordinate-dependence flag, which tells the weight assembly to rebuild the
// weights in every iteration.
#pragma once

#include "model/equation_row.h"

namespace quavi {

// σ_i, else a.
double sigma_constant(const EquationContext& context, int group, double sigma_i);
// σ_i, else a + b·L. Raises the coordinate-dependence flag.
double sigma_distance(const EquationContext& context, int group, double sigma_i, double length);
// Directions: σ_i, else √(a² + q²), q = (b/s)/ρ the centring error b (m) seen over the
// horizontal distance s, in gon; q = 0 when s = 0.
double sigma_direction(const EquationContext& context, int group, double sigma_i, double s);
// σ_i, else a + b·|L| + c·√|L|. Raises the coordinate-dependence flag.
double sigma_linear_root(const EquationContext& context, int group, double sigma_i, double length);
// Height differences, by the group's model kind: 0 σ_i else a; 1 a + b·√L' and 2 a + b·√(L'/1000)
// with L' = σ_i if given, else L; 3 a + b/σ_i and 4 a + b/√σ_i (σ_i read as a weight); any
// other kind σ_i. Raises the coordinate-dependence flag.
double sigma_group_model(const EquationContext& context, int group, double sigma_i, double length);

}  // namespace quavi
