// Whether the network holds the points an observation's equation reads, asked before the
// equation runs where a missing point must not end the run (a deleted observation whose point
// the surveyor dropped from the network).
#pragma once

#include <optional>

#include "model/equation_row.h"
#include "store/network_records.h"

namespace quavi {

// The tables a point is read from.
enum class PointTable { plane, height, space };

// A point the equation reads that its table does not hold: its name id and that table.
struct MissingPoint {
  int id;
  PointTable table;
};

// The first point of `o` (of observation type `type`), in the order of its input line, that
// the network does not hold in the table its equation reads it from: 2D points, heights or
// 3D points, as the type (and, where the equation depends on it, the set-up's axis-error set
// or the local system) asks; a set-up stands for its station point, an area for its corners.
// Empty when every point is there. Points read from a local system's own table, a photo's
// projection centre and the points of a measurement line are not looked at: a missing one
// still ends the run in the equation.
std::optional<MissingPoint> missing_point(const EquationContext& context, const ObservationRecord& o,
                                          int type);

}  // namespace quavi
