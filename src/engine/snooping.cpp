// Outlier elimination and data snooping. An eliminated observation keeps its record with its
// mark (positive: the L1 round; negative: the data-snooping round) and gets one function copy,
// which the function pass evaluates from the adjusted network, so the report can set the
// observed value against the adjusted one.
#include "engine/snooping.h"

#include <algorithm>

#include "base/messages.h"
#include "base/options.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "engine/solution.h"
#include "engine/statistics.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// The copy carries the mark and test value already stored in the record, and `inactive` keeps it
// out of assembly.
void queue_function_copy(Run& run, const ObservationRecord& r) {
  ObservationRecord copy = r;
  copy.inactive = 1;
  run.pending_copies.push_back(copy);
}

}  // namespace

// An observation that is not deletable is left untouched and the call returns false.
bool eliminate(Run& run, int mark, double test_value, bool make_function, bool collect_tuple) {
  NetworkTables& t = run.tables;
  ObservationRecord& r = t.MWERT.record;
  if (!r.deletable) return false;
  r.eliminated = mark;
  r.residual_sigma = test_value;
  table_put(t.MWERT);
  // The snapshot is taken after the put, so the tuple and the queued copy see the marked record.
  const ObservationRecord record = r;
  --t.counters.active_observations;
  run.engine.weights_built = false;
  if (table_find(t.KLASS, record.group)) {
    // The group's count is never lowered below zero.
    if (t.KLASS.record.count > 0) --t.KLASS.record.count;
    table_put(t.KLASS);
  }
  std::vector<int>& tuples = run.outliers.tuples;
  // Each tuple number is collected at most once. The second stage passes false, so its walk never
  // adds tuples.
  if (collect_tuple && run.options.group_outliers && record.tuple >= 0 &&
      std::find(tuples.begin(), tuples.end(), record.tuple) == tuples.end())
    tuples.push_back(record.tuple);
  if (make_function) queue_function_copy(run, record);
  return true;
}

void insert_function_copies(Run& run) {
  NetworkTables& t = run.tables;
  for (const ObservationRecord& copy : run.pending_copies) {
    t.MWERT.record = copy;
    table_insert_id(t.MWERT, t.MWERT.count);
    ++t.counters.inactive_records;
  }
  // Clearing the queue keeps a later call from inserting the same copies twice.
  run.pending_copies.clear();
}

int eliminate_tuples(Run& run, int mark, const std::vector<long>& first) {
  NetworkTables& t = run.tables;
  const std::vector<int> tuples = run.outliers.tuples;
  // First-stage copies are queued before the early return, so they still get their copy when no
  // tuple was collected.
  for (long key : first)
    if (table_find(t.MWERT, key)) queue_function_copy(run, t.MWERT.record);
  int count = 0;
  if (tuples.empty()) return 0;
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    table_get(t.MWERT);
    const ObservationRecord& r = t.MWERT.record;
    // Skipped here are function copies, observations eliminated already (including this pass's
    // first stage) and those without a tuple.
    if (r.inactive || r.eliminated != 0 || r.tuple < 0) continue;
    if (std::find(tuples.begin(), tuples.end(), r.tuple) == tuples.end()) continue;
    // Eliminating inside the walk is possible because it only puts the current record back and
    // queues its copy. The stored `residual_sigma` becomes the test value.
    if (eliminate(run, mark, r.residual_sigma, true, false)) ++count;
  }
  return count;
}

// Example with capacity 3 and entries 5, 4, 4: offering 4 is rejected, while offering 4.5 lands
// after 5, giving 5, 4.5, 4, 4, and the last 4 drops.
void CandidateList::offer(double value, int32_t key) {
  if (entries_.size() == capacity_ && !(value > entries_.back().value)) return;
  // After every entry not smaller than the value: equal values keep their table order.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), value,
                             [](double v, const Entry& e) { return v > e.value; });
  entries_.insert(at, Entry{value, key});
  if (entries_.size() > capacity_) entries_.pop_back();
}

void data_snooping(Run& run) {
  const RunOptions& o = run.options;
  OutlierState& outliers = run.outliers;
  // With fast mode off, each solve forms v, Qxx and the diagonal of A·Qxx·A', which the residual
  // test needs.
  run.engine.fast_mode = false;
  build_a_matrix(run, false, true);
  int eliminated = 0;
  do {
    ++outliers.robust_iteration;
    solve_network(run);
    apply_corrections(run);
    eliminated = test_residuals(run, true, kSnoopingTest);
    for (int k = 0; k < eliminated; ++k) console("%d. Ausreisser\n", ++outliers.outliers);
    // An elimination clears `weights_built`, so the design is rebuilt before the next solve.
    if (eliminated > 0) build_a_matrix(run, false, true);
  } while (eliminated > 0 && (o.snooping_max_rounds < 0 || outliers.robust_iteration < o.snooping_max_rounds));
  // A negative maximum never stops the loop. With a maximum of 3, eliminations in round 3 end the
  // loop and trigger warning 132.
  if (eliminated > 0) warning(132, outliers.robust_iteration, o.snooping_max_rounds);
}

}  // namespace quavi
