// Correlation lists: the unknowns a ".Korrelation" block selects, with value, standard
// deviation and change, and the upper triangle of their correlations in percent.
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "engine/run.h"
#include "engine/unknown_accuracy.h"
#include "export/lists.h"
#include "model/observation_types.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// Only these letters can start a reference in find_reference. A letter from this set that
// find_unknown_kind does not know stops the run with fatal 126 in write_correlation_list.
constexpr std::string_view kReferenceLetters = "PKHSATCacpz";
// Equals 200/π, which converts radians to gon (400 gon per full turn).
constexpr double kGonPerRadian = 63.66197723675813;
// Limits the stored object reference and the component label to 31 characters each.
constexpr std::size_t kObjectLength = 31;

// One row and column of the list. `unknown` is used for the sigma and correlation lookups,
// `object` groups the header columns, and `text` holds the preformatted value, standard deviation
// and change.
struct Entry {
  int unknown;
  std::string object;
  std::string component;
  std::string text;
};

bool name_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first "<letter>(<name>)" in `text` (either bracket may be round or square), split into
// the whole reference, its letter and its name; false when there is none.
bool find_reference(const std::string& text, std::string& object, char& letter, std::string& name) {
  // The scan tries every position, so "AP(x)" yields "P(x)": 'A' is followed by 'P', not by a
  // bracket. The two brackets need not match each other, so "K[P12)" is also accepted.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (kReferenceLetters.find(text[at]) == std::string_view::npos) continue;
    if (at + 1 >= text.size() || (text[at + 1] != '(' && text[at + 1] != '[')) continue;
    std::size_t end = at + 2;
    while (end < text.size() && name_character(text[end])) ++end;
    // An empty name or a missing closing bracket does not end the search; the scan goes on from
    // the next character.
    if (end == at + 2 || end >= text.size() || (text[end] != ')' && text[end] != ']')) continue;
    object = text.substr(at, end + 1 - at).substr(0, kObjectLength);
    letter = text[at];
    name = text.substr(at + 2, end - at - 2);
    return true;
  }
  return false;
}

// Objects in these tables are named by interned parameter names and all others by point names;
// write_correlation_list makes that choice on the strength of this test.
bool parameter_space(ObjectTable table) {
  return table == ObjectTable::CAM || table == ObjectTable::PARAM || table == ObjectTable::PAPPROX ||
         table == ObjectTable::ACHSFEHLER || table == ObjectTable::ZYKLAP;
}

// Appends the components of one object, skipping those that are no unknowns.
class Gatherer {
 public:
  // The accuracy is taken once here and used by every add. `entries` is held by reference and must
  // outlive the Gatherer.
  Gatherer(Run& run, std::vector<Entry>& entries) : run_(run), accuracy_(run.accuracy()), entries_(entries) {}

  // Fixed components (unknown -1) are left out. The text has the value with 4 decimals, then the
  // standard deviation and the change (value − reference), both multiplied by 1000, and is cut to
  // 63 characters.
  void add(const std::string& object, const char* label, int unknown, double value, double reference) {
    if (unknown == -1) return;
    char text[96];
    std::snprintf(text, sizeof text, "%12.4lf%10.2lf%10.2lf", value, unknown_sigma(accuracy_, unknown) * 1000.0,
                  (value - reference) * 1000.0);
    entries_.push_back({unknown, object, std::string(label).substr(0, kObjectLength), std::string(text).substr(0, 63)});
  }

  // False when the network holds no such object.
  bool object(const std::string& object, const UnknownKind& kind, int id) {
    NetworkTables& t = run_.tables;
    switch (kind.table) {
      case ObjectTable::PUNKT: {
        if (!table_find(t.PUNKT, id)) return false;
        const PointRecord p = t.PUNKT.record;
        add(object, "ho", p.unknown[0], p.north, p.north0);
        add(object, "re", p.unknown[1], p.east, p.east0);
        return true;
      }
      case ObjectTable::HOEHEN: {
        if (!table_find(t.HOEHEN, id)) return false;
        const HeightRecord h = t.HOEHEN.record;
        add(object, "hoe", h.unknown[0], h.height, h.height0);
        return true;
      }
      case ObjectTable::PKTXY: {
        if (!table_find(t.PKTXY, id)) return false;
        const Point3dRecord k = t.PKTXY.record;
        add(object, "x", k.unknown[0], k.x, k.x0);
        add(object, "y", k.unknown[1], k.y, k.y0);
        add(object, "z", k.unknown[2], k.z, k.z0);
        return true;
      }
      case ObjectTable::TRANS: return transformation(object, id);
      case ObjectTable::STDPKTE: {
        // A point can have several set-ups, and each one adds its orientation and instrument
        // height. The case returns false only when no set-up refers to the point.
        bool any = false;
        std::vector<StationRecord> setups;
        table_for_each(t.STDPKTE, [&] {
          if (t.STDPKTE.record.point == id) setups.push_back(t.STDPKTE.record);
        });
        for (const StationRecord& s : setups) {
          any = true;
          add(object, "ori", s.unknown[0], s.orientation, s.orientation0);
          add(object, "i", s.unknown[1], s.instrument_height, s.instrument_height0);
        }
        return any;
      }
      case ObjectTable::CAM: {
        if (!table_find(t.CAM, id)) return false;
        const CameraRecord c = t.CAM.record;
        // A camera record always gives 12 components, labelled by the kind's component names.
        for (int k = 0; k < 12; ++k) add(object, kind.components[k].name, c.unknown[k], c.value[k], c.value0[k]);
        return true;
      }
      case ObjectTable::PARAM: return counted_values(t.PARAM, object, kind, id);
      case ObjectTable::PAPPROX: return counted_values(t.PAPPROX, object, kind, id);
      case ObjectTable::ACHSFEHLER: return counted_values(t.ACHSFEHLER, object, kind, id);
      case ObjectTable::ZYKLAP: return counted_values(t.ZYKLAP, object, kind, id);
    }
    // Any table value that no case handles counts as "no such object".
    return false;
  }

 private:
  // The first `count` values of a record with numbered values (parameters, distance meters,
  // axis and cyclic errors), as many as it holds at most; values beyond the kind's labels are
  // called by their number ("p4"). False when the network holds no such record.
  template <class Record>
  bool counted_values(KeyedTable<Record>& table, const std::string& object, const UnknownKind& kind, int id) {
    if (!table_find(table, id)) return false;
    const Record r = table.record;
    // The record's array size bounds r.count. For example, count 5 with 3 labelled kind components
    // gives the labels of the first three, then "p4" and "p5".
    const int capacity = static_cast<int>(std::size(r.value));
    for (int k = 0; k < r.count && k < capacity; ++k) {
      std::string label = k < kind.component_count ? kind.components[k].name : "p" + std::to_string(k + 1);
      add(object, label.c_str(), r.unknown[k], r.value[k], r.value0[k]);
    }
    return true;
  }

  bool transformation(const std::string& object, int id) {
    NetworkTables& t = run_.tables;
    if (!table_find(t.TRANS, id)) return false;
    const TransformationRecord r = t.TRANS.record;
    // The record's own kind decides whatever letter named it.
    const UnknownKind& kind = unknown_kind(find_unknown_kind(r.kind == 0 ? "T" : "A"));
    const int count = r.kind == 0 ? 7 : 12;
    const int last_angle = r.kind == 0 ? 6 : 9;
    for (int k = 0; k < count; ++k) {
      double value = r.value[k], reference = r.value0[k];
      if (k < 3) {
        // The shifts were estimated between centroid-reduced coordinates (target minus source).
        const CentroidReduction& c = run_.centroid;
        value += c.offset[0][k] - c.offset[1][k];
      } else if (k < last_angle) {
        // The angles are converted to gon and moved into (−200, 200] by a single subtraction. For
        // example, 6.2 rad gives 394.7 gon, which becomes −5.3 gon.
        value *= kGonPerRadian;
        reference *= kGonPerRadian;
        if (value > 200.0) value -= 400.0;
        if (reference > 200.0) reference -= 400.0;
      }
      add(object, kind.components[k].name, r.unknown[k], value, reference);
    }
    return true;
  }

  Run& run_;
  UnknownAccuracy accuracy_;
  std::vector<Entry>& entries_;
};

}  // namespace

// A selection without a reference is skipped silently. An object that is not in the network only
// raises warning 217, and gathering goes on with the next selection.
void write_correlation_list(Run& run, const CorrelationList& list, std::FILE* out) {
  NetworkTables& t = run.tables;
  std::vector<Entry> entries;
  Gatherer gather(run, entries);
  for (const std::string& selection : list.selections) {
    std::string object, name;
    char letter = 0;
    if (!find_reference(selection, object, letter, name)) continue;
    const int kind_index = find_unknown_kind(std::string_view(&letter, 1));
    if (kind_index < 0) fatal(126, std::string(1, letter).c_str());
    const UnknownKind& kind = unknown_kind(kind_index);
    const int id = parameter_space(kind.table) ? intern_parameter_name(t, name.c_str())
                                               : intern_point_name(t, name.c_str());
    if (!gather.object(object, kind, id)) warning(217, list.file_name.c_str(), object.c_str());
  }
  // With fewer than two entries there is nothing to correlate, so the file gets no output at all,
  // not even the heading.
  if (entries.size() < 2) return;

  const UnknownAccuracy accuracy = run.accuracy();
  std::fprintf(out, "%s\n", run.identity.run_line.c_str());
  std::fputs("; ausgeglichene Unbekannte und Korrelationen\n", out);
  std::fprintf(out, "%-52s", ";");
  for (std::size_t i = 0; i < entries.size(); ++i)
    std::fprintf(out, "%-8s", i > 0 && entries[i].object == entries[i - 1].object ? "" : entries[i].object.c_str());
  std::fputs("\n", out);
  std::fprintf(out, "%-20s%-12s %-9s %-9s", ";", "[m][gon]", "+/-", "@");
  for (const Entry& e : entries) std::fprintf(out, "%-8s", e.component.c_str());
  std::fputs("\n", out);
  // Each row shows dots below the diagonal. The diagonal and the part above it show the
  // correlation in percent, so the diagonal is each unknown with itself.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::fprintf(out, "%-14s%6s%32s", entries[i].object.c_str(), entries[i].component.c_str(), entries[i].text.c_str());
    for (std::size_t j = 0; j < entries.size(); ++j) {
      if (j < i)
        std::fprintf(out, "%8s", ".");
      else
        std::fprintf(out, "%8.2lf", unknown_correlation(accuracy, entries[i].unknown, entries[j].unknown) * 100.0);
    }
    std::fputs("\n", out);
  }
}

}  // namespace quavi
