// Residual lists: the residuals of one observation group (with the frame coordinates of plane
// points and the geometry of sphere points), or of directions, zenith angles and slope
// distances side by side per set-up and target.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "engine/list_figures.h"
#include "engine/run.h"
#include "export/lists.h"
#include "model/observation_types.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// These codes are compared with observation_type(...).kind to pick the line layout and the kinds
// the side-by-side list collects.
constexpr int kDirectionKind = 0x1;
constexpr int kZenithKind = 0x20;
constexpr int kSlopeDistanceKind = 0x40;
constexpr int kPlaneKind = 0x3000000;
constexpr int kSphereKind = 0x4000000;

// Which observations a group's list shows.
enum ResidualMode { mode_all = 0, mode_good = 1, mode_bad = 2, mode_none = -1 };

// An empty mode counts as "All". Any text other than the three known words gives mode_none; the
// caller then warns, writes only the header and lists no observations.
ResidualMode residual_mode(const std::string& text) {
  if (text.empty() || text == "All") return mode_all;
  if (text == "Good") return mode_good;
  if (text == "Bad") return mode_bad;
  return mode_none;
}

// Returns the text before the first '.', or the whole selection when there is none. A head of
// "Multi" picks the side-by-side list.
std::string_view selection_head(const std::string& selection) {
  return std::string_view(selection).substr(0, selection.find('.'));
}

// The parameter set after the first "." (its first blank-delimited word), empty when none.
std::string selection_set(const std::string& selection) {
  // For example, "Strecken. S1 more" gives "S1", while "Strecken." gives an empty set, which means
  // all sets.
  const std::size_t dot = selection.find('.');
  if (dot == std::string::npos) return {};
  std::string_view rest = std::string_view(selection).substr(dot + 1);
  const std::size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  rest.remove_prefix(start);
  return std::string(rest.substr(0, rest.find_first_of(" \t")));
}

// The kind code of an observation's type, read from its group.
int observation_kind(NetworkTables& t, std::map<int, int>& kinds, int group) {
  // The kind of each group is cached so that KLASS is looked up once per group. A group that is
  // not found gets kind 0, which matches none of the side-by-side kinds.
  auto found = kinds.find(group);
  if (found != kinds.end()) return found->second;
  const int kind = table_find(t.KLASS, group) ? observation_type(t.KLASS.record.type).kind : 0;
  kinds.emplace(group, kind);
  return kind;
}

void write_group_header(std::FILE* out, int kind) {
  // Only the local coordinate kinds and sphere points get a header; other kinds get none.
  if (kind == 0x10000 || kind == 0x20000 || kind == 0x40000) {
    // The local coordinate types share one header, which names the first of them.
    std::fputs("; 1: X' [m]\n; 2: Residuum X' [mm]\n", out);
  } else if (kind == kSphereKind) {
    std::fputs(
        "; 1: Center X [m]\n; 2: Center Y [m]\n; 3: Center Z [m]\n"
        "; 4: Hz-Winkel zwischen Kugelpunkt und Mittelpunkt [gon]\n"
        "; 5: V-Winkel zwischen Kugelpunkt und Mittelpunkt [gon]\n"
        "; 6: Distanz zwischen Kugelpunkt und Mittelpunkt [m]\n"
        "; 7: Auftreffwinkel [gon]\n; 8: Residuum [mm]\n",
        out);
  }
}

void write_group_line(NetworkTables& t, const ObservationType& type, const ObservationRecord& o, std::FILE* out) {
  const double residual_mm = o.residual * 1000.0;
  if (type.kind == kPlaneKind) {
    double frame[3];
    plane_frame_coordinates(t, o, frame);
    // The frame coordinates are printed as fixed numbers into the format text. That format is then
    // used with the value and the residual in the type's own value format.
    char format[160];
    std::snprintf(format, sizeof format, "%s %s %lf %lf %lf\n", type.value_format, type.value_format, frame[0],
                  frame[1], frame[2]);
    std::fprintf(out, format, o.value, residual_mm);
  } else if (type.kind == kSphereKind) {
    const SphereResidualGeometry g = sphere_residual_geometry(t, o);
    std::fprintf(out, "%12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf\n", g.point[0], g.point[1],
                 g.point[2], g.bearing_gon, g.zenith_gon, g.distance, g.incidence_gon, residual_mm);
  } else {
    const std::string format = std::string(type.value_format) + " " + type.value_format + "\n";
    std::fprintf(out, format.c_str(), o.value, residual_mm);
  }
}

void write_group_residuals(Run& run, const ResidualList& list, std::FILE* out) {
  NetworkTables& t = run.tables;
  const std::string group_name(selection_head(list.selection));
  const std::string set_name = selection_set(list.selection);
  // The set name is interned only when one is given. A group that KLASS does not hold stops the
  // run with fatal 9.
  const int group = intern_parameter_name(t, group_name.c_str());
  const int set = set_name.empty() ? -1 : intern_parameter_name(t, set_name.c_str());
  if (!table_find(t.KLASS, group)) fatal(9, group_name.c_str());
  const ObservationType& type = observation_type(t.KLASS.record.type);
  const ResidualMode mode = residual_mode(list.mode_text);
  if (mode == mode_none) warning(215, list.file_name.c_str(), list.mode_text.c_str());
  write_group_header(out, type.kind);
  // The header is already written, so an unknown mode leaves a file that holds only the header.
  if (mode == mode_none) return;
  table_for_each(t.MWERT, [&] {
    const ObservationRecord o = t.MWERT.record;
    if (o.group != group || (set != -1 && o.parameter_set != set) || o.inactive) return;
    // Inactive observations are never listed. "Good" lists observations that are not eliminated,
    // and "Bad" lists only eliminated ones.
    if ((mode == mode_good && o.eliminated != 0) || (mode == mode_bad && o.eliminated == 0)) return;
    write_group_line(t, type, o, out);
  });
}

// The target is names[1] and the set-up is names[0]. station_point is filled in afterwards from
// the set-up's STDPKTE record, and is −1 when no such record exists. `used` marks records already
// printed.
struct SideBySide {
  int station_point, target, setup, kind;
  double value, residual;
  bool used = false;
};

// Only directions, zenith angles and slope distances are collected, so slot 2 always holds a slope
// distance.
int kind_slot(int kind) { return kind == kDirectionKind ? 0 : (kind == kZenithKind ? 1 : 2); }

// Directions, zenith angles and slope distances of the same set-up and target, in input
// order: each record not yet listed is joined with the first later record of each other kind,
// so that a target observed twice in a set-up gives two lines.
void write_multi_residuals(Run& run, std::FILE* out) {
  NetworkTables& t = run.tables;
  std::map<int, int> kinds;
  std::vector<SideBySide> records;
  table_for_each(t.MWERT, [&] {
    const ObservationRecord o = t.MWERT.record;
    // Eliminated observations are dropped, but inactive ones are not filtered out here.
    if (o.eliminated != 0) return;
    const int kind = observation_kind(t, kinds, o.group);
    if (kind != kDirectionKind && kind != kZenithKind && kind != kSlopeDistanceKind) return;
    records.push_back({-1, o.names[1], o.names[0], kind, o.value, o.residual});
  });
  for (SideBySide& r : records)
    r.station_point = table_find(t.STDPKTE, r.setup) ? t.STDPKTE.record.point : -1;

  std::fputs("; Standpunkt Zielpunkt Richtung[gon] v[mgon] Zenit[gon] v[mgon] Strecke[m] v[mm]\n", out);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].used) continue;
    SideBySide* found[3] = {nullptr, nullptr, nullptr};
    found[kind_slot(records[i].kind)] = &records[i];
    // Only the first unused match per slot is taken, and the search stops once all three slots are
    // filled.
    for (std::size_t j = i + 1; j < records.size() && !(found[0] && found[1] && found[2]); ++j) {
      SideBySide& r = records[j];
      if (r.used || r.station_point != records[i].station_point || r.target != records[i].target ||
          r.setup != records[i].setup)
        continue;
      if (!found[kind_slot(r.kind)]) found[kind_slot(r.kind)] = &r;
    }
    const bool all_three = found[0] && found[1] && found[2];
    // A line needs a direction and a zenith angle. A missing distance is printed as zeros, and a
    // record that lacks either angle is skipped without being marked used.
    if (!all_three && !(found[0] && found[1])) continue;
    std::fprintf(out, "%-16s ", records[i].station_point < 0 ? "" : point_name(t, records[i].station_point));
    std::fprintf(out, "%-16s ", point_name(t, records[i].target));
    // Residuals are multiplied by 1000, which gives mgon for the angles and mm for the distance,
    // as the heading states.
    for (int k = 0; k < 2; ++k) std::fprintf(out, "%12.6lf %12.6lf ", found[k]->value, found[k]->residual * 1000.0);
    if (all_three)
      std::fprintf(out, "%12.6lf %12.6lf ", found[2]->value, found[2]->residual * 1000.0);
    else
      std::fprintf(out, "%12.6lf %12.6lf ", 0.0, 0.0);
    std::fputs("\n", out);
    for (SideBySide* r : found)
      if (r && (all_three || r != found[2])) r->used = true;
  }
}

}  // namespace

void write_residual_list(Run& run, const ResidualList& list, std::FILE* out) {
  // Any selection whose text before the first '.' is exactly "Multi" gets the side-by-side list;
  // all others are read as a group name.
  if (selection_head(list.selection) == "Multi")
    write_multi_residuals(run, out);
  else
    write_group_residuals(run, list, out);
}

}  // namespace quavi
