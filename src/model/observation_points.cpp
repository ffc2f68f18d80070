// The point tables each observation type reads, name by name, as its equation looks them up.
#include "model/observation_points.h"

#include <vector>

#include "model/equations_coordinates.h"
#include "model/observation_types.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// What one name of an input line needs. A name that is no point (a parameter, a
// transformation, an ellipsoid, an axis-error set) needs nothing here.
enum Need : char {
  none = '-',
  plane = 'p',   // a 2D point
  height = 'h',  // a height
  both = 'b',    // a 2D point and a height
  space = 'k',   // a 3D point
  either = 'a',  // a 2D point or a height: the transformation decides which it reads
};

// clang-format off
// One character per name of the input line; a set-up's name stands for its station point.
const char* global_needs(int type) {
  switch (type) {
    case type_H: case type_H2: case type_S: return "pp";
    case type_V: case type_D: return "bb";
    case type_h: return "hh";
    case type_dX: case type_dY: case type_dZ: return "kk";
    case type_dT: case type_Parallele: return "pppp";
    case type_Lot: return "ppp";
    case type_Re: case type_Ho: return "p";
    case type_hoe: return "h";
    case type_dRe: case type_dHo: case type_Messband: return "pp";
    case type_dhoe: return "hh";
    case type_X: case type_Y: case type_Z: return "k";
    case type_Xt: case type_Yt: case type_Zt: return "k-";
    case type_Xg: case type_Yg: case type_Zg: return "b--";
    case type_dXg: case type_dYg: case type_dZg: return "bb--";
    case type_dXt: case type_dYt: case type_dZt: return "kk-";
    case type_pr: return "kk--";
    case type_trp: return "kkkkkk";
    case type_Reg: case type_Hog: case type_hog: return "k--";
    case type_Kreis: case type_Ellipse: return "-pp";
    case type_Kreis3D: return "--bb";
    case type_Ebene: case type_Zylinder: case type_Superellipsoid: return "-b";
    case type_Kugel: case type_Gerade: return "-bb";
    case type_XKugel: case type_YKugel: case type_ZKugel: return "-k-";
    case type_px: case type_py: return "-b";
    case type_Hexz: return "ppk-";
    case type_Vexz: case type_Dexz: return "bbk-";
    case type_Ret: case type_Hot: case type_hoet: return "a-";
    case type_dRet: case type_dHot: case type_dhoet: return "aa-";
    case type_Abszisse: case type_Fluchtung: return "-p";
    case type_Ordinate: case type_Aufwinkeln: case type_Strebe: case type_StrebePythagoras: return "-pp";
    default: return "";
  }
}

// Inside a local system the set-up types map both points with their heights (a horizontal
// distance without them), the coordinate types read what the system's transformation moves,
// and the shapes read the system's own point table, which is not looked at here.
const char* needs(const EquationContext& context, const ObservationRecord& o, int type) {
  if (o.system != -1) {
    switch (type) {
      case type_H: case type_H2: case type_V: case type_h: return "bb";
      case type_Re: case type_Ho: case type_hoe: return "a";
      case type_dRe: case type_dHo: case type_dhoe: return "aa";
      case type_Kreis: case type_Kreis3D: case type_Ebene: case type_Ellipse: case type_Kugel:
      case type_XKugel: case type_YKugel: case type_ZKugel: case type_Gerade: case type_Zylinder:
      case type_Superellipsoid:
        return "";
      default: break;
    }
  }
  // A set-up with an axis-error set corrects its directions by the line's zenith angle.
  if ((type == type_H || type == type_H2) && table_find(context.tables.STDPKTE, o.names[0]) &&
      context.tables.STDPKTE.record.axis_errors != -1)
    return "bb";
  return global_needs(type);
}
// clang-format on

// The table `need` asks for that does not hold point `id`.
std::optional<MissingPoint> missing_from(NetworkTables& t, int id, char need) {
  const bool needs_plane = need == plane || need == both, needs_height = need == height || need == both;
  const bool in_plane = id >= 0 && table_find(t.PUNKT, id);
  const bool in_height = id >= 0 && table_find(t.HOEHEN, id);
  if (needs_plane && !in_plane) return MissingPoint{id, PointTable::plane};
  if (needs_height && !in_height) return MissingPoint{id, PointTable::height};
  if (need == either && !in_plane && !in_height) return MissingPoint{id, PointTable::plane};
  if (need == space && (id < 0 || !table_find(t.PKTXY, id))) return MissingPoint{id, PointTable::space};
  return std::nullopt;
}

}  // namespace

std::optional<MissingPoint> missing_point(const EquationContext& context, const ObservationRecord& o,
                                          int type) {
  NetworkTables& t = context.tables;
  if (type == type_F) {
    for (int corner : area_corners(context, o.names[0]))
      if (std::optional<MissingPoint> m = missing_from(t, corner, plane)) return m;
    return std::nullopt;
  }
  if (type == type_b) {
    const int kind = o.names[0];
    if (kind < 0 || kind >= kUnknownKindCount) return std::nullopt;
    switch (unknown_kind(kind).table) {
      case ObjectTable::PUNKT: return missing_from(t, o.names[2], plane);
      case ObjectTable::HOEHEN: return missing_from(t, o.names[2], height);
      case ObjectTable::PKTXY: return missing_from(t, o.names[2], space);
      default: return std::nullopt;
    }
  }
  const ObservationType& kind = observation_type(type);
  const char* name_kinds = kind.name_kinds ? kind.name_kinds : "";
  const char* need = needs(context, o, type);
  for (int slot = 0; need[slot] != '\0' && slot < 6; ++slot) {
    int id = o.names[slot];
    const bool setup = slot == 0 && (kind.station_based || name_kinds[0] == name_current_setup);
    if (setup) {
      // A set-up the network does not have is no point question: the equation answers it.
      if (!table_find(t.STDPKTE, id)) return std::nullopt;
      id = t.STDPKTE.record.point;
    }
    if (std::optional<MissingPoint> m = missing_from(t, id, need[slot])) return m;
  }
  return std::nullopt;
}

}  // namespace quavi
