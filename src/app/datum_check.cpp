// The check for a missing datum before an adjustment.
#include "app/datum_check.h"

#include "base/messages.h"
#include "engine/run.h"
#include "model/observation_types.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// Types whose computed value is unchanged when all 2D points, all heights or all 3D points are
// shifted together: none of them can give a network its position.
constexpr int kRelativeTypes[] = {type_H,   type_H2,  type_S,   type_V,  type_D,  type_h,  type_dX,
                                  type_dY,  type_dZ,  type_dT,  type_Lot, type_dRe, type_dHo, type_dhoe};

bool relative_type(int index) {
  for (int type : kRelativeTypes)
    if (type == index) return true;
  return false;
}

// Whether the points of one table have unknowns and whether any coordinate is held fixed.
struct PointKind {
  bool estimated = false;
  bool fixed = false;
  void add(const int* unknown, int count) {
    for (int k = 0; k < count; ++k) (unknown[k] == -1 ? fixed : estimated) = true;
  }
  bool without_datum() const { return estimated && !fixed; }
};

}  // namespace

std::string missing_datum_text(const Run& run) {
  NetworkTables& t = run.tables;
  if (run.options.free_network || !t.conditions.empty() || t.SYSTEM.count > 0) return std::string();
  int observations = 0;
  for (int index = 1; index < kObservationTypeCount; ++index) {
    if (type_use_count(index) == 0) continue;
    if (!relative_type(index)) return std::string();
    observations += type_use_count(index);
  }
  if (observations == 0) return std::string();

  PointKind plane, height, space;
  table_for_each(t.PUNKT, [&] { plane.add(t.PUNKT.record.unknown, 2); });
  table_for_each(t.HOEHEN, [&] { height.add(t.HOEHEN.record.unknown, 1); });
  table_for_each(t.PKTXY, [&] { space.add(t.PKTXY.record.unknown, 3); });

  std::string kinds, flags;
  auto note = [&](const PointKind& kind, const char* what, const char* flag) {
    if (!kind.without_datum()) return;
    kinds += kinds.empty() ? "kein " : " und kein ";
    kinds += what;
    flags += flags.empty() ? "" : " bzw. ";
    flags += flag;
  };
  note(plane, "Lagepunkt", "00");
  note(height, "H\xF6henpunkt", "0");
  note(space, "3D-Punkt", "000");
  if (kinds.empty()) return std::string();
  return kinds + " ist fest; Festpunkte mit Kennung " + flags + " angeben oder das Netz mit -f frei ausgleichen";
}

void check_datum(const Run& run) {
  const std::string text = missing_datum_text(run);
  if (!text.empty()) fatal(172, text.c_str());
}

}  // namespace quavi
