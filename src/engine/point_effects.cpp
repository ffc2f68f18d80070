// Largest point effects from the residuals and redundancy numbers.
#include "engine/point_effects.h"

#include <cmath>

#include "model/observation_types.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// Compared with ObservationType::kind as whole values, not as bit masks, so any other kind value
// is skipped by compute_point_effects.
constexpr int kDirectionKind = 0x1;
constexpr int kDistanceKind = 0x2;
constexpr int kHeightDifferenceKind = 0x10;

// E = (1 - r) * nabla with nabla = -v * factor / r, the shift of the point that the
// observation's largest undetected error would cause; kept when larger than the point's.
void update_effect(std::map<int, PointEffect>& effects, int point, bool has_unknown, const ObservationRecord& o,
                   long double factor, int record) {
  // An undefined redundancy number is -1; only a positive one gives an effect.
  if (!has_unknown || !(o.redundancy > 0.0)) return;
  // Example: r = 0.5, v = 0.01 m, factor 1 gives nabla = -0.02 and E = 0.5 · -0.02 = -0.01 m; the
  // magnitude is compared, and the sign is kept.
  long double r = o.redundancy;
  long double nabla = -static_cast<long double>(o.residual) * factor / r;
  long double effect = (1.0L - r) * nabla;
  // operator[] inserts {0, -1} on first use, so a point whose first effect is exactly 0 stays in
  // the map with record -1.
  PointEffect& current = effects[point];
  if (std::fabs(effect) > std::fabs(static_cast<long double>(current.value))) {
    current.value = static_cast<double>(effect);
    current.record = record;
  }
}

struct Position {
  bool found = false;
  double north = 0.0, east = 0.0;
  bool has_unknown = false;
};

// A name without a PUNKT record gives found false, and the caller then skips the observation; one
// estimated plane coordinate is enough for has_unknown.
Position point_position(NetworkTables& t, int id) {
  Position p;
  if (!table_find(t.PUNKT, id)) return p;
  p.found = true;
  p.north = t.PUNKT.record.north;
  p.east = t.PUNKT.record.east;
  p.has_unknown = t.PUNKT.record.unknown[0] != -1 || t.PUNKT.record.unknown[1] != -1;
  return p;
}

bool height_has_unknown(NetworkTables& t, int id) {
  return table_find(t.HOEHEN, id) && t.HOEHEN.record.unknown[0] != -1;
}

}  // namespace

PointEffect PointEffects::of(int point_id, bool in_height) const {
  const std::map<int, PointEffect>& effects = in_height ? height : plane;
  auto found = effects.find(point_id);
  return found == effects.end() ? PointEffect{} : found->second;
}

PointEffects compute_point_effects(NetworkTables& t) {
  PointEffects effects;
  // Each record is fetched before the copy; an inactive or eliminated observation, a group without
  // a KLASS record, or a station without an STDPKTE record is skipped.
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    int record = static_cast<int>(table_get(t.MWERT));
    ObservationRecord o = t.MWERT.record;
    if (o.inactive || o.eliminated != 0) continue;
    if (!table_find(t.KLASS, o.group)) continue;
    const ObservationType& type = observation_type(t.KLASS.record.type);
    if (!type.station_based || !table_find(t.STDPKTE, o.names[0])) continue;
    int a = t.STDPKTE.record.point;
    int b = o.names[1];
    if (type.kind == kDirectionKind || type.kind == kDistanceKind) {
      Position pa = point_position(t, a);
      Position pb = point_position(t, b);
      if (!pa.found || !pb.found) continue;
      long double factor = 1.0L;
      if (type.kind == kDirectionKind) {
        long double dx = static_cast<long double>(pb.north) - pa.north;
        long double dy = static_cast<long double>(pb.east) - pa.east;
        // Turns a direction residual in gon into a lateral shift in metres. Example: 1000 m gives
        // factor 1000 · π/200 ≈ 15.708 m per gon.
        factor = std::sqrt(dx * dx + dy * dy) * 3.14159265358979323846L / 200.0L;
      }
      update_effect(effects.plane, a, pa.has_unknown, o, factor, record);
      update_effect(effects.plane, b, pb.has_unknown, o, factor, record);
    } else if (type.kind == kHeightDifferenceKind) {
      update_effect(effects.height, a, height_has_unknown(t, a), o, 1.0L, record);
      update_effect(effects.height, b, height_has_unknown(t, b), o, 1.0L, record);
    }
  }
  return effects;
}

}  // namespace quavi
