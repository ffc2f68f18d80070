// Simulated observations from the network's coordinates.
#include "approx/simulation.h"

#include <cmath>
#include <unordered_map>

#include "base/messages.h"
#include "model/angle_wrap.h"
#include "model/observation_types.h"

namespace quavi {

// The ANSI C example generator (ISO/IEC 9899, 7.22.2): small, fixed and known on every
// platform; the quality of its low bits does not matter for 15-bit draws taken from the top.
int NormalDeviates::next_uniform15() {
  state_ = state_ * 1103515245u + 12345u;
  return static_cast<int>((state_ / 65536u) % 32768u);
}

// Marsaglia's polar method: (u1, u2) uniform in the unit disc gives two independent standard
// normal numbers u·sqrt(−2 ln q / q), q = u1² + u2².
double NormalDeviates::next() {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  double u1, u2, q;
  do {
    u1 = 2.0 * (next_uniform15() / 32767.0 - 0.5);
    u2 = 2.0 * (next_uniform15() / 32767.0 - 0.5);
    q = u1 * u1 + u2 * u2;
  } while (q > 1.0 || q == 0.0);
  const double f = std::sqrt(-2.0 * std::log(q) / q);
  spare_ = u1 * f;
  has_spare_ = true;
  return u2 * f;
}

namespace {

// The plane and height geometry of one set-up observation, when its records exist.
struct Ends {
  bool plane = false;   // both points have 2D records
  bool height = false;  // both points have heights
  double s = 0.0;       // horizontal distance
};

Ends ends_of(NetworkTables& tables, const ObservationRecord& o) {
  Ends e;
  if (!table_find(tables.STDPKTE, o.names[0])) return e;
  const int from = tables.STDPKTE.record.point, to = o.names[1];
  if (table_find(tables.PUNKT, from)) {
    const double x = tables.PUNKT.record.north, y = tables.PUNKT.record.east;
    if (table_find(tables.PUNKT, to)) {
      e.plane = true;
      e.s = std::hypot(tables.PUNKT.record.north - x, tables.PUNKT.record.east - y);
    }
  }
  e.height = table_find(tables.HOEHEN, from) && table_find(tables.HOEHEN, to);
  return e;
}

}  // namespace

int simulate(NetworkTables& tables, const EquationContext& context) {
  std::unordered_map<int, int> group_type;
  table_for_each(tables.KLASS, [&] { group_type[static_cast<int>(table_get(tables.KLASS))] = tables.KLASS.record.type; });
  NormalDeviates noise;
  EquationRow row;
  int replaced = 0;
  table_for_each(tables.MWERT, [&] {
    ObservationRecord o = tables.MWERT.record;
    auto type = group_type.find(o.group);
    if (o.inactive || o.system != -1 || type == group_type.end()) return;
    const int t = type->second;
    if (t != type_H && t != type_S && t != type_D && t != type_V) return;
    const Ends e = ends_of(tables, o);
    // Coincident points give no bearing; a zenith angle between them is still 0 or 200 gon.
    if (!e.plane || ((t == type_H || t == type_S) && e.s < 1e-12)) return;
    if ((t == type_D || t == type_V) && !e.height) return;
    row.clear();
    observation_type(t).equation(context, o, row);
    const double computed = o.value - row.misclosure;
    const double epsilon = noise.next() * row.sigma;
    double value = computed + epsilon;
    if (t == type_H) value = wrap_half_open(value, kTurnGon);
    if (t == type_S || t == type_D) value = std::fabs(value);
    log_message(t == type_H || t == type_V ? 46 : 47, o.value - value, epsilon);
    o.value = value;
    tables.MWERT.record = o;
    table_put(tables.MWERT);
    ++replaced;
  });
  return replaced;
}

}  // namespace quavi
