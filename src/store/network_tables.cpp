// The network tables of one run: creation in the loader's order, closing, the local systems'
// point tables and the name spaces.
#include "store/network_tables.h"

#include "base/messages.h"

namespace quavi {

namespace {

// Every table in creation order; closing goes the same way after the system point tables.
template <class Visit>
void each_table(NetworkTables& t, Visit&& visit) {
  // Creation and closing both follow this fixed order, so a new table placed here joins both.
  visit(t.PUNKT, "PUNKT");
  visit(t.HOEHEN, "HOEHEN");
  visit(t.PKTXY, "PKTXY");
  visit(t.MWERT, "MWERT");
  visit(t.STDPKTE, "STDPKTE");
  visit(t.NAMEN, "NAMEN");
  visit(t.NAMENX, "NAMENX");
  visit(t.NAMEP, "NAMEP");
  visit(t.NAMEXP, "NAMEXP");
  visit(t.PARAM, "PARAM");
  visit(t.TRANS, "TRANS");
  visit(t.KLASS, "KLASS");
  visit(t.BKLASS, "BKLASS");
  visit(t.ELLI, "ELLI");
  visit(t.CAM, "CAM");
  visit(t.FOTO, "FOTO");
  visit(t.SYSTEM, "SYSTEM");
  visit(t.IDX, "IDX");
  visit(t.PCODE, "PCODE");
  visit(t.PCODEX, "PCODEX");
  visit(t.PAPPROX, "PAPPROX");
  visit(t.ACHSFEHLER, "ACHSFEHLER");
  visit(t.ZYKLAP, "ZYKLAP");
  visit(t.MESSLINIE, "MESSLINIE");
}

// Tables are matched by address, not by name. NAMEN and NAMENX share the names mode. Every table
// not listed here, such as NAMEP or PCODE, stays in memory.
int mode_of(const NetworkTables& t, const Table& table, const StorageModes& modes) {
  if (&table == &t.PUNKT) return modes.points;
  if (&table == &t.HOEHEN) return modes.heights;
  if (&table == &t.PKTXY) return modes.points3d;
  if (&table == &t.MWERT) return modes.observations;
  if (&table == &t.STDPKTE) return modes.stations;
  if (&table == &t.NAMEN || &table == &t.NAMENX) return modes.names;
  return kMemoryMode;
}

void reset_contents(NetworkTables& t) {
  t.counters = NetworkCounters{};
  t.conditions.clear();
  t.outlier_groups.clear();
  t.remarks.clear();
}

// The pointer refers to the id table's own record buffer. The next find or intern on that table
// overwrites the text, so callers must copy it if they need it longer.
const char* name_text(Table& by_id, int id) {
  if (!table_find(by_id, id)) return "";
  return static_cast<const char*>(by_id.buffer);
}

}  // namespace

// A table goes to disk once its line count reaches the limit. With limit 1000, 999 point lines
// stay in memory and 1000 go to disk.
StorageModes choose_storage_modes(const FirstPassCounts& counts, long limit) {
  auto mode = [limit](long lines) { return lines < limit ? kMemoryMode : kDiskMode; };
  StorageModes modes;
  modes.points = mode(counts.points);
  modes.heights = mode(counts.heights);
  modes.points3d = mode(counts.points3d);
  modes.observations = mode(counts.observations);
  modes.stations = mode(counts.stations);
  long point_lines = counts.points + counts.heights + counts.points3d;
  // The name tables get ten times the room because they serve all three point kinds. For example,
  // with limit 1000, 4000 P + 3000 H + 2000 K = 9000 lines stays in memory.
  modes.names = point_lines < 10 * limit ? kMemoryMode : kDiskMode;
  return modes;
}

void open_network_tables(NetworkTables& t, const StorageModes& modes) {
  // Closing first releases the tables, disk files and local-system tables of an earlier run before
  // anything is created again.
  close_network_tables(t);
  reset_contents(t);
  each_table(t, [&](Table& table, const char* name) {
    table_create(table, table.buffer_size, name, 0, mode_of(t, table, modes));
  });
}

void close_network_tables(NetworkTables& t) {
  for (auto& points : t.system_points)
    if (points) table_close(*points);
  t.system_points.clear();
  each_table(t, [](Table& table, const char*) { table_close(table); });
  reset_contents(t);
}

int create_system_point_table(NetworkTables& t) {
  // The new table reads into and writes from PKTXY's record, so a found local point appears in
  // t.PKTXY.record.
  auto points = std::make_unique<Table>(t.PKTXY.buffer);
  points->buffer_size = t.PKTXY.buffer_size;
  table_create(*points, static_cast<int>(sizeof(Point3dRecord)), "SPKTXY", 0, kMemoryMode);
  t.system_points.push_back(std::move(points));
  // The handle is the table's position in system_points: the first call returns 0, the second 1.
  return static_cast<int>(t.system_points.size()) - 1;
}

Table& system_point_table(NetworkTables& t, int handle) {
  if (handle < 0 || handle >= static_cast<int>(t.system_points.size()))
    fatal(17, handle, "SPKTXY");
  return *t.system_points[static_cast<std::size_t>(handle)];
}

int intern_point_name(NetworkTables& t, const char* name) {
  return intern_name(t.NAMENX, t.NAMEN, name);
}

int intern_parameter_name(NetworkTables& t, const char* name) {
  return intern_name(t.NAMEXP, t.NAMEP, name);
}

int intern_point_code(NetworkTables& t, const char* code) {
  return intern_name(t.PCODEX, t.PCODE, code);
}

const char* point_name(NetworkTables& t, int id) { return name_text(t.NAMEN, id); }
const char* parameter_name(NetworkTables& t, int id) { return name_text(t.NAMEP, id); }

std::string point_code_text(NetworkTables& t, int id) {
  if (id < 0) return "";
  // For example, a stored code of "A1" with its double quotes comes back as A1. A text of a single
  // quote character is returned unchanged.
  if (!table_find(t.PCODE, id)) return "";
  std::string text = t.PCODE.record.text;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

std::string fix_mask(int n, const int* indices) {
  // At most 31 characters: no record holds more unknowns than that.
  std::string mask;
  // For example, n = 3 and indices {5, -1, 7} give "101".
  for (int k = 0; k < n && k < 31; ++k) mask += indices[k] != -1 ? '1' : '0';
  return mask;
}

}  // namespace quavi
