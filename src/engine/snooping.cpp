// Outlier elimination and data snooping. An eliminated observation keeps its record with its
// mark (positive: the L1 round; negative: the data-snooping round) and gets one function copy,
// which the function pass evaluates from the adjusted network, so the report can set the
// observed value against the adjusted one.
#include "engine/snooping.h"

#include <algorithm>

#include "base/messages.h"
#include "base/options.h"
#include "engine/assembly.h"
#include "engine/solution.h"
#include "engine/statistics.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

OutlierState g_outliers;
std::vector<ObservationRecord> g_pending_copies;

void queue_function_copy(const ObservationRecord& r) {
  ObservationRecord copy = r;
  copy.inactive = 1;
  g_pending_copies.push_back(copy);
}

}  // namespace

OutlierState& outlier_state() { return g_outliers; }
void reset_outlier_state() {
  g_outliers = OutlierState{};
  g_pending_copies.clear();
}

bool eliminate(int mark, double test_value, bool make_function, bool collect_tuple) {
  NetworkTables& t = network_tables();
  ObservationRecord& r = t.MWERT.record;
  if (!r.deletable) return false;
  r.eliminated = mark;
  r.residual_sigma = test_value;
  table_put(t.MWERT);
  const ObservationRecord record = r;
  --t.counters.active_observations;
  engine_state().weights_built = false;
  if (table_find(t.KLASS, record.group)) {
    if (t.KLASS.record.count > 0) --t.KLASS.record.count;
    table_put(t.KLASS);
  }
  std::vector<int>& tuples = g_outliers.tuples;
  if (collect_tuple && options().group_outliers && record.tuple >= 0 &&
      std::find(tuples.begin(), tuples.end(), record.tuple) == tuples.end())
    tuples.push_back(record.tuple);
  if (make_function) queue_function_copy(record);
  return true;
}

void insert_function_copies() {
  NetworkTables& t = network_tables();
  for (const ObservationRecord& copy : g_pending_copies) {
    t.MWERT.record = copy;
    table_insert_id(t.MWERT, t.MWERT.count);
    ++t.counters.inactive_records;
  }
  g_pending_copies.clear();
}

int eliminate_tuples(int mark, const std::vector<long>& first) {
  NetworkTables& t = network_tables();
  const std::vector<int> tuples = g_outliers.tuples;
  for (long key : first)
    if (table_find(t.MWERT, key)) queue_function_copy(t.MWERT.record);
  int count = 0;
  if (tuples.empty()) return 0;
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    table_get(t.MWERT);
    const ObservationRecord& r = t.MWERT.record;
    if (r.inactive || r.eliminated != 0 || r.tuple < 0) continue;
    if (std::find(tuples.begin(), tuples.end(), r.tuple) == tuples.end()) continue;
    if (eliminate(mark, r.residual_sigma, true, false)) ++count;
  }
  return count;
}

void CandidateList::offer(double value, int32_t key) {
  if (entries_.size() == capacity_ && !(value > entries_.back().value)) return;
  // After every entry not smaller than the value: equal values keep their table order.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), value,
                             [](double v, const Entry& e) { return v > e.value; });
  entries_.insert(at, Entry{value, key});
  if (entries_.size() > capacity_) entries_.pop_back();
}

void data_snooping() {
  const RunOptions& o = options();
  OutlierState& outliers = g_outliers;
  engine_state().fast_mode = false;
  build_a_matrix(false, true);
  int eliminated = 0;
  do {
    ++outliers.robust_iteration;
    solve_network();
    apply_corrections();
    eliminated = test_residuals(true, kSnoopingTest);
    for (int k = 0; k < eliminated; ++k) console("%d. Ausreisser\n", ++outliers.outliers);
    if (eliminated > 0) build_a_matrix(false, true);
  } while (eliminated > 0 && (o.snooping_max_rounds < 0 || outliers.robust_iteration < o.snooping_max_rounds));
  if (eliminated > 0) warning(132, outliers.robust_iteration, o.snooping_max_rounds);
}

}  // namespace quavi
