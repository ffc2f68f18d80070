// Records of the hand-made networks of the equation tests, inserted into the open network
// tables (support/test_network.h); unknowns are numbered from `next` in the order the records
// are made.
#pragma once

#include <initializer_list>

#include "store/network_tables.h"
#include "support/test_network.h"

namespace quavi::testing {

// A 2D point with unknowns north, east (-1 both when `unknowns` is false); returns the index
// of north, east's is the next.
inline int insert_point(int id, double north, double east, int& next, bool unknowns = true) {
  PointRecord& p = network_tables().PUNKT.record;
  p = PointRecord{};
  p.id = id, p.north = north, p.east = east, p.code = -1;
  p.unknown[0] = unknowns ? next++ : -1;
  p.unknown[1] = unknowns ? next++ : -1;
  table_insert_id(network_tables().PUNKT, id);
  return p.unknown[0];
}

// A height with one unknown; returns its index.
inline int insert_height(int id, double h, int& next) {
  HeightRecord& r = network_tables().HOEHEN.record;
  r = HeightRecord{};
  r.id = id, r.height = h, r.code = -1;
  r.unknown[0] = next++;
  r.unknown[1] = -1;
  table_insert_id(network_tables().HOEHEN, id);
  return r.unknown[0];
}

// An observation of `names` in `group` that refers to nothing else: no parameter set, scale,
// system or tuple.
inline ObservationRecord bare_observation(int group, std::initializer_list<int> names) {
  ObservationRecord o{};
  for (int& n : o.names) n = -1;
  int i = 0;
  for (int n : names) o.names[i++] = n;
  o.parameter_set = o.scale = o.system = o.tuple = -1;
  o.group = group;
  return o;
}

}  // namespace quavi::testing
