// The network tables: every table that holds a network's data, the network's counters and
// the lists the loader fills, in one object that lives for one run. The loader opens it
// (choosing the storage mode of the big tables from its first pass), every stage reads and
// updates the tables in place, and the driver closes it at the end of the run, which removes
// the temporary files of disk tables.
//
// Name spaces: points, heights, 3D points, set-up points, transformations, local systems,
// ellipsoid records and photos are named in the point name space (NAMENX/NAMEN); groups,
// parameters, cameras, the instrument sets, measurement lines and condition types in the
// parameter name space (NAMEXP/NAMEP). Point codes have a space of their own (PCODEX/PCODE).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/network_records.h"
#include "store/table.h"

namespace quavi {

// Storage mode of the tables that may go to disk; all others are always in memory.
struct StorageModes {
  int points = kMemoryMode;        // PUNKT
  int heights = kMemoryMode;       // HOEHEN
  int points3d = kMemoryMode;      // PKTXY
  int observations = kMemoryMode;  // MWERT
  int stations = kMemoryMode;      // STDPKTE
  int names = kMemoryMode;         // NAMEN, NAMENX
};

// Input line counts of the first pass per table kind (lines beginning with "P", "H", "K",
// "M", "S") and the -C limit: a table stays in memory while its count is below the limit, the
// point-name tables while P + H + K is below ten times the limit.
struct FirstPassCounts {
  long points = 0;
  long heights = 0;
  long points3d = 0;
  long observations = 0;
  long stations = 0;
};
StorageModes choose_storage_modes(const FirstPassCounts& counts, long limit);

// The network's counters, reset when the tables are opened.
struct NetworkCounters {
  int unknowns = 0;  // also the next unknown index
  int point_unknowns = 0;
  int height_unknowns = 0;
  int point3d_unknowns = 0;
  int station_unknowns = 0;  // orientations and instrument heights
  int parameter_unknowns = 0;
  int transformation_unknowns = 0;
  int camera_unknowns = 0;
  int ellipsoid_unknowns = 0;
  int distance_meter_unknowns = 0;
  int axis_cyclic_unknowns = 0;  // axis-error and cyclic sets share one counter
  int active_observations = 0;
  int inactive_records = 0;  // functions plus deleted observations
  int deleted_observations = 0;
  int condition_equations = 0;
};

// One condition equation ('B' record).
struct ConditionEquation {
  int type;  // condition type name id
  std::vector<int> names;
  long line;
};
inline constexpr int kConditionEquationsPlanned = 512;  // the loader's usual reservation

// One outlier group ('g' record): the groups whose observations are eliminated together.
struct OutlierGroup {
  std::vector<int> groups;  // KLASS ids
  std::vector<int> slots;   // per member: observation number or -1
  int members = 0;
};

// A "Bemerkung" setting: text of up to 1023 characters and its input line.
struct Remark {
  std::string text;
  long line;
};
inline constexpr int kRemarkLength = 1023;

struct NetworkTables {
  KeyedTable<PointRecord> PUNKT;
  KeyedTable<HeightRecord> HOEHEN;
  KeyedTable<Point3dRecord> PKTXY;
  KeyedTable<ObservationRecord> MWERT;
  KeyedTable<StationRecord> STDPKTE;
  KeyedTable<NameRecord> NAMEN;
  KeyedTable<NameRecord> NAMENX;
  KeyedTable<NameRecord> NAMEP;
  KeyedTable<NameRecord> NAMEXP;
  KeyedTable<ParameterRecord> PARAM;
  KeyedTable<TransformationRecord> TRANS;
  KeyedTable<GroupRecord> KLASS;
  KeyedTable<ConditionTypeRecord> BKLASS;
  KeyedTable<EllipsoidRecord> ELLI;
  KeyedTable<CameraRecord> CAM;
  KeyedTable<PhotoRecord> FOTO;
  KeyedTable<SystemRecord> SYSTEM;
  KeyedTable<ListRecord> IDX;
  KeyedTable<CodeRecord> PCODE;
  KeyedTable<CodeRecord> PCODEX;
  KeyedTable<DistanceMeterRecord> PAPPROX;
  KeyedTable<AxisErrorRecord> ACHSFEHLER;
  KeyedTable<CyclicErrorRecord> ZYKLAP;
  KeyedTable<MeasurementLineRecord> MESSLINIE;
  // SPKTXY: the point tables of the local systems, in memory, sharing PKTXY's buffer.
  std::vector<std::unique_ptr<Table>> system_points;

  NetworkCounters counters;
  std::vector<ConditionEquation> conditions;
  std::vector<OutlierGroup> outlier_groups;
  std::vector<Remark> remarks;
};

// Creates every table in the loader's order with the given storage modes and resets the
// counters and lists. Tables still open from an earlier run are closed first.
void open_network_tables(NetworkTables& tables, const StorageModes& modes = StorageModes{});
// Closes every table (the system point tables first), removes the disk files and empties the
// counters and lists. Safe to call when nothing is open.
void close_network_tables(NetworkTables& tables);

// A new, empty point table for a local system ("SPKTXY", in memory, record buffer of PKTXY);
// returns its handle for SystemRecord::point_table.
int create_system_point_table(NetworkTables& tables);
// The point table of a handle from create_system_point_table; fatal 17 on a bad handle.
Table& system_point_table(NetworkTables& tables, int handle);

// Name ids in the two name spaces and the point codes of `tables` (Intern name).
int intern_point_name(NetworkTables& tables, const char* name);
int intern_parameter_name(NetworkTables& tables, const char* name);
int intern_point_code(NetworkTables& tables, const char* code);
// The text of a name id ("" when unknown); the id tables' buffers hold it afterwards.
const char* point_name(NetworkTables& tables, int id);
const char* parameter_name(NetworkTables& tables, int id);
// The PCODE text without its enclosing double quotes; "" for -1 or an id not found.
std::string point_code_text(NetworkTables& tables, int id);
// n characters, '1' for an index that is not -1 (estimated) and '0' for -1 (fixed); "" for
// n < 1.
std::string fix_mask(int n, const int* indices);

}  // namespace quavi
