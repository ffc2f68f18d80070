// The work lists of the approximate values: one entry per 2D point, per height and per
// instrument set-up of the network, and the neighbourhood graph that joins two points for
// every observation between them. They are built from the network tables at the start of one
// approximation, the constructions change only the lists, and the values found are written back
// into the tables at the end. Nothing here outlives the call that built it.
//
// A link stores what the constructions need of one observation, seen from one of its two
// points: the code says the kind and whether it was measured at this point (2xxx) or at the
// neighbour towards this point (3xxx); points and heights with an observed value of their own (Ho, Re, hoe)
// carry 1xxx links in `direct`.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "store/network_tables.h"

namespace quavi {

// Codes of the links; measured at the neighbour adds 1000.
enum LinkCode : int {
  code_east = 1001,       // "Re"
  code_north = 1002,      // "Ho"
  code_height = 1003,     // "hoe"
  code_direction = 2001,  // "H"
  code_distance = 2002,   // "S"
  code_slope = 2003,      // "D"
  code_zenith = 2004,     // "V"
  code_levelled = 2008,   // "h"
  code_at_neighbour = 1000,
};

struct Link {
  int code;
  int setup;  // index into WorkLists::setups of the set-up the observation was made on, -1 none
  double value;
  double target_height;  // "t" of the observation
};

struct Neighbour {
  int node;  // index into the same list
  std::vector<Link> links;
};

struct PlaneNode {
  int id;  // point name id
  bool known = false;
  bool determined = false;  // found by this approximation, to be written back
  int unknown[2];           // north, east; -1 = given
  double north, east;       // current value
  double north_read, east_read;  // as the table held it, for the change lines of the log
  int height = -1;          // index into WorkLists::heights, -1 when the point has no height
  std::vector<int> setups;  // indices into WorkLists::setups of the set-ups on this point
  std::vector<Link> direct;
  std::vector<Neighbour> neighbours;
};

struct HeightNode {
  int id;
  bool known = false;
  bool determined = false;
  int unknown;
  double height, height_read;
  std::vector<Link> direct;
  std::vector<Neighbour> neighbours;
};

struct Setup {
  int number;      // STDPKTE key
  int point = -1;  // index into WorkLists::points, -1 when its point has no 2D record
  int height = -1; // index into WorkLists::heights, -1 when its point has no height
  bool oriented;
  bool determined = false;
  int unknown;  // orientation unknown index, -1 = given
  double orientation, orientation_read;  // gon
  double instrument_height;
};

struct WorkLists {
  std::vector<PlaneNode> points;
  std::vector<HeightNode> heights;
  std::vector<Setup> setups;
  std::unordered_map<int, int> point_index;   // point name id -> points
  std::unordered_map<int, int> height_index;  // point name id -> heights
};

// Builds the lists and the graph from the tables: 2D points and heights are known when every
// coordinate is given (no unknown index) or the input's flags gave them as fixed (a free
// network makes those unknowns too, but their values are the surveyor's), set-ups are oriented
// when the orientation is given.
// Observations of other kinds, inactive records and observations naming a point without the
// record they need do not enter the graph.
WorkLists build_work_lists(NetworkTables& tables);

// The neighbour entry of `node` in `neighbours`, nullptr when the two are not joined.
const Neighbour* find_neighbour(const std::vector<Neighbour>& neighbours, int node);

// Writes the values found (coordinates and heights of their unknown components, orientations)
// into the tables' records.
void write_back(NetworkTables& tables, const WorkLists& lists);

// The text of a point name id ("" when unknown), copied: the name table has one buffer.
std::string name_of(NetworkTables& tables, int id);

}  // namespace quavi
