// Building the work lists and the neighbourhood graph, and writing the values found back.
#include "approx/work_lists.h"

#include "model/observation_types.h"

namespace quavi {

namespace {

// Entries are looked up by a linear scan: a point has few neighbours in a survey network, and a
// station with hundreds of targets is built once.
Neighbour& neighbour_entry(std::vector<Neighbour>& neighbours, int node) {
  // Returns the entry for `node`, appending an empty one on first sight, so each neighbour appears
  // once per list; the returned reference lasts only until that vector grows again, and join
  // finishes each push before its next lookup.
  for (Neighbour& n : neighbours)
    if (n.node == node) return n;
  neighbours.push_back({node, {}});
  return neighbours.back();
}

// -1 marks an id without a record, and every caller tests for it before indexing.
int index_in(const std::unordered_map<int, int>& map, int id) {
  auto it = map.find(id);
  return it == map.end() ? -1 : it->second;
}

void join(std::vector<Neighbour>& from_links, std::vector<Neighbour>& to_links, int from, int to, int code,
          int setup, const ObservationRecord& o) {
  if (from == to) return;  // an observation of a point to itself determines nothing
  // Each observation is stored at both ends: at the set-up's point with its own code, at the
  // target with code + code_at_neighbour, so a search from either node can use it.
  neighbour_entry(from_links, to).links.push_back({code, setup, o.value, o.attribute});
  neighbour_entry(to_links, from).links.push_back({code + code_at_neighbour, setup, o.value, o.attribute});
}

// The link code of a set-up observation type, 0 for the types the approximation does not use.
int setup_code(int type) {
  // The level "h" maps to code_levelled, which build_work_lists joins only into the height graph.
  switch (type) {
    case type_H: return code_direction;
    case type_S: return code_distance;
    case type_D: return code_slope;
    case type_V: return code_zenith;
    case type_h: return code_levelled;
    default: return 0;
  }
}

}  // namespace

// Null when the two nodes share no observation.
const Neighbour* find_neighbour(const std::vector<Neighbour>& neighbours, int node) {
  for (const Neighbour& n : neighbours)
    if (n.node == node) return &n;
  return nullptr;
}

std::string name_of(NetworkTables& tables, int id) {
  // Empty for a negative id, such as the -1 centre of a plane, or an id without a name record.
  if (id < 0 || !table_find(tables.NAMEN, id)) return "";
  return tables.NAMEN.record.text;
}

WorkLists build_work_lists(NetworkTables& tables) {
  WorkLists lists;
  table_for_each(tables.PUNKT, [&] {
    const PointRecord& r = tables.PUNKT.record;
    PlaneNode node;
    node.id = r.id;
    node.unknown[0] = r.unknown[0];
    node.unknown[1] = r.unknown[1];
    // A point counts as known only when neither coordinate is an unknown, or when it is fixed; one
    // free coordinate leaves it unknown.
    node.known = (r.unknown[0] == -1 && r.unknown[1] == -1) || r.fixed;
    // The values read stay in north_read and east_read while north and east may be changed later.
    node.north = node.north_read = r.north;
    node.east = node.east_read = r.east;
    lists.point_index[r.id] = static_cast<int>(lists.points.size());
    lists.points.push_back(std::move(node));
  });
  table_for_each(tables.HOEHEN, [&] {
    const HeightRecord& r = tables.HOEHEN.record;
    HeightNode node;
    node.id = r.id;
    node.unknown = r.unknown[0];
    node.known = r.unknown[0] == -1 || r.fixed;
    node.height = node.height_read = r.height;
    const int index = static_cast<int>(lists.heights.size());
    lists.height_index[r.id] = index;
    // Relies on PUNKT being walked first, so a height finds its plane node through point_index.
    if (const int p = index_in(lists.point_index, r.id); p >= 0) lists.points[static_cast<std::size_t>(p)].height = index;
    lists.heights.push_back(std::move(node));
  });
  std::unordered_map<int, int> setup_index;
  table_for_each(tables.STDPKTE, [&] {
    const StationRecord& r = tables.STDPKTE.record;
    Setup s;
    // The set-up's number is its STDPKTE key, the one observations name in names[0].
    s.number = static_cast<int>(table_get(tables.STDPKTE));
    s.point = index_in(lists.point_index, r.point);
    s.height = index_in(lists.height_index, r.point);
    s.unknown = r.unknown[0];
    // A set-up without an unknown orientation is oriented from the start.
    s.oriented = r.unknown[0] == -1;
    s.orientation = s.orientation_read = r.orientation;
    s.instrument_height = r.instrument_height;
    const int index = static_cast<int>(lists.setups.size());
    setup_index[s.number] = index;
    // A set-up on a point without a plane record keeps point -1 and is listed on no node.
    if (s.point >= 0) lists.points[static_cast<std::size_t>(s.point)].setups.push_back(index);
    lists.setups.push_back(s);
  });

  std::unordered_map<int, int> group_type;
  table_for_each(tables.KLASS, [&] { group_type[static_cast<int>(table_get(tables.KLASS))] = tables.KLASS.record.type; });

  table_for_each(tables.MWERT, [&] {
    const ObservationRecord& o = tables.MWERT.record;
    if (o.inactive) return;
    const int type = index_in(group_type, o.group);
    // Direct coordinate observations are attached to the point without a set-up (-1) and are not
    // joined into the graph.
    if (type == type_Re || type == type_Ho) {
      const int p = index_in(lists.point_index, o.names[0]);
      if (p >= 0)
        lists.points[static_cast<std::size_t>(p)].direct.push_back(
            {type == type_Re ? code_east : code_north, -1, o.value, 0.0});
      return;
    }
    if (type == type_hoe) {
      const int h = index_in(lists.height_index, o.names[0]);
      if (h >= 0) lists.heights[static_cast<std::size_t>(h)].direct.push_back({code_height, -1, o.value, 0.0});
      return;
    }
    const int code = setup_code(type);
    // Only global observations of the five set-up kinds reach the graph.
    if (code == 0 || o.system != -1) return;
    const int setup = index_in(setup_index, o.names[0]);
    if (setup < 0) return;
    const Setup& s = lists.setups[static_cast<std::size_t>(setup)];
    // Directions go only into the plane graph, levelled differences only into the height graph;
    // distances, slope distances and zenith angles join both.
    if (code != code_levelled) {
      const int to = index_in(lists.point_index, o.names[1]);
      if (s.point >= 0 && to >= 0)
        join(lists.points[static_cast<std::size_t>(s.point)].neighbours,
             lists.points[static_cast<std::size_t>(to)].neighbours, s.point, to, code, setup, o);
    }
    if (code != code_direction) {
      const int to = index_in(lists.height_index, o.names[1]);
      if (s.height >= 0 && to >= 0)
        join(lists.heights[static_cast<std::size_t>(s.height)].neighbours,
             lists.heights[static_cast<std::size_t>(to)].neighbours, s.height, to, code, setup, o);
    }
  });
  return lists;
}

void write_back(NetworkTables& tables, const WorkLists& lists) {
  for (const PlaneNode& p : lists.points) {
    // Only determined nodes are written, and only their unknown components, so given coordinates
    // keep their table values.
    if (!p.determined || !table_find(tables.PUNKT, p.id)) continue;
    PointRecord& r = tables.PUNKT.record;
    if (r.unknown[0] != -1) r.north = p.north;
    if (r.unknown[1] != -1) r.east = p.east;
    table_put(tables.PUNKT);
  }
  for (const HeightNode& h : lists.heights) {
    if (!h.determined || !table_find(tables.HOEHEN, h.id)) continue;
    if (tables.HOEHEN.record.unknown[0] != -1) tables.HOEHEN.record.height = h.height;
    table_put(tables.HOEHEN);
  }
  for (const Setup& s : lists.setups) {
    if (!s.determined || !table_find(tables.STDPKTE, s.number)) continue;
    // The orientation is written for every determined set-up, whatever its unknown flag.
    tables.STDPKTE.record.orientation = s.orientation;
    table_put(tables.STDPKTE);
  }
}

}  // namespace quavi
