// The a-priori standard-deviation models shared by every observation equation.
#include "model/sigma_models.h"

#include <cmath>

#include "model/units.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

void note_coordinate_dependence(const EquationContext& context) {
  if (context.sigmas_depend_on_coordinates != nullptr) *context.sigmas_depend_on_coordinates = true;
}

struct GroupModel {
  double a, b, c;
  int kind;
};

// The group's accuracy model; a missing group ends the run (fatal 17): every observation
// names the group it was read into.
GroupModel group_model(const EquationContext& context, int group) {
  KeyedTable<GroupRecord>& klass = context.tables.KLASS;
  table_find_or_fail(klass, group);
  const GroupRecord& g = klass.record;
  return {g.sigma[0], g.sigma[1], g.sigma[2], g.sigma_model};
}

}  // namespace

double sigma_constant(const EquationContext& context, int group, double sigma_i) {
  if (sigma_i != 0.0) return sigma_i;
  return group_model(context, group).a;
}

double sigma_distance(const EquationContext& context, int group, double sigma_i, double length) {
  note_coordinate_dependence(context);
  if (sigma_i != 0.0) return sigma_i;
  GroupModel m = group_model(context, group);
  return m.a + m.b * length;
}

double sigma_direction(const EquationContext& context, int group, double sigma_i, double s) {
  if (sigma_i != 0.0) return sigma_i;
  GroupModel m = group_model(context, group);
  double q = s != 0.0 ? (m.b / s) / kRho : 0.0;
  return std::sqrt(m.a * m.a + q * q);
}

double sigma_linear_root(const EquationContext& context, int group, double sigma_i, double length) {
  note_coordinate_dependence(context);
  if (sigma_i != 0.0) return sigma_i;
  GroupModel m = group_model(context, group);
  double l = std::fabs(length);
  return m.a + m.b * l + m.c * std::sqrt(l);
}

double sigma_group_model(const EquationContext& context, int group, double sigma_i, double length) {
  note_coordinate_dependence(context);
  GroupModel m = group_model(context, group);
  double sight = sigma_i != 0.0 ? sigma_i : length;
  switch (m.kind) {
    case 0:
      return sigma_i != 0.0 ? sigma_i : m.a;
    case 1:
      return m.a + m.b * std::sqrt(std::fabs(sight));
    case 2:
      return m.a + m.b * std::sqrt(std::fabs(0.001 * sight));
    // A weight of 0 (none given) or below would give an infinite or undefined standard
    // deviation; such an observation keeps the group's constant part.
    case 3:
      return sigma_i > 0.0 ? m.a + m.b / sigma_i : m.a;
    case 4:
      return sigma_i > 0.0 ? m.a + m.b / std::sqrt(sigma_i) : m.a;
    default:
      return sigma_i;
  }
}

}  // namespace quavi
