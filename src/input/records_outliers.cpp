// The tuples of the outlier groups: observations of the member groups of one 'g' record that
// belong together (the direction, distance and zenith angle of one sighting) get one tuple
// number, so that an outlier test can eliminate them together.
//
// Relation: two observations are related when they name the same objects, that is when all
// six name slots agree position by position and they were read in the same local system.
// Counting agreeing slots against a threshold was rejected: a count that starts above zero
// makes any two observations related, and agreement in a single slot is no better (every
// observation of one set-up shares names[0]). Requiring all slots keeps a direction from being
// tied to the distance of another target. Parameter sets and scale factors take no part: some
// types of observation carry them and others do not, so requiring them to agree would split
// one sighting into several tuples.
#include <unordered_map>
#include <vector>

#include "input/loading.h"
#include "input/records.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

bool related(const ObservationRecord& a, const ObservationRecord& b) {
  for (int i = 0; i < 6; ++i)
    if (a.names[i] != b.names[i]) return false;
  return a.system == b.system;
}

// Working state of one outlier group: the observation held by each member's slot.
struct Slots {
  std::vector<ObservationRecord> held;
  std::vector<int> tuple;

  void empty(OutlierGroup& group) {
    for (int& slot : group.slots) slot = -1;
  }
};

}  // namespace

void build_outlier_tuples(Loading& load) {
  NetworkTables& t = load.tables;
  if (t.outlier_groups.empty()) return;
  std::unordered_map<int, int> outlier_group_of;  // KLASS id -> outlier group
  table_for_each(t.KLASS, [&] {
    if (t.KLASS.record.outlier_group >= 0) outlier_group_of[t.KLASS.record.name] = t.KLASS.record.outlier_group;
  });
  std::vector<Slots> slots(t.outlier_groups.size());
  for (std::size_t g = 0; g < t.outlier_groups.size(); ++g) {
    OutlierGroup& group = t.outlier_groups[g];
    group.slots.assign(group.groups.size(), -1);
    slots[g].held.resize(group.groups.size());
    slots[g].tuple.assign(group.groups.size(), -1);
  }
  int tuple = 0;
  table_for_each(t.MWERT, [&] {
    ObservationRecord& o = t.MWERT.record;
    auto found = outlier_group_of.find(o.group);
    // Functions and deleted observations are never eliminated, so they join no tuple.
    if (found == outlier_group_of.end() || o.inactive) return;
    OutlierGroup& group = t.outlier_groups[static_cast<std::size_t>(found->second)];
    Slots& state = slots[static_cast<std::size_t>(found->second)];
    std::size_t member = 0;
    while (group.groups[member] != o.group) ++member;
    const long number = table_get(t.MWERT);
    int related_count = 0, related_tuple = -1;
    if (group.slots[member] == -1) {
      for (std::size_t other = 0; other < group.slots.size(); ++other) {
        if (other == member || group.slots[other] == -1 || !related(state.held[other], o)) continue;
        ++related_count;
        related_tuple = state.tuple[other];
      }
    }
    if (related_count > 0) {
      // Joins the tuple of its related observations; once every member holds one, the tuple
      // is complete and the slots start over.
      o.tuple = related_tuple;
      group.slots[member] = static_cast<int>(number);
      if (related_count == group.members - 1) state.empty(group);
    } else {
      state.empty(group);
      group.slots[member] = static_cast<int>(number);
      o.tuple = ++tuple;
    }
    state.held[member] = o;
    state.tuple[member] = o.tuple;
    table_put(t.MWERT);
  });
}

}  // namespace quavi
