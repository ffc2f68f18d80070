// Outlier elimination: marking an observation as eliminated (it keeps its record and gets a
// function copy so the report can show its value from the adjusted network), the candidate
// list of data snooping, the elimination of whole tuples of the outlier groups (-g), and the
// data-snooping loop of option -d.
#pragma once

#include <cstdint>
#include <vector>

namespace quavi {

struct Run;

// Run-wide outlier bookkeeping, held by the run.
struct OutlierState {
  int robust_iteration = 0;  // raised by every data-snooping pass and by the L1/L-inf drivers
  int outliers = 0;          // eliminations of the whole run
  std::vector<int> tuples;   // tuple numbers (outlier groups) to eliminate in this pass
};

// Eliminates the observation held in the MWERT buffer (the table positioned on it), when its
// `deletable` flag is set: marks it with `mark`, stores `test_value` in `residual_sigma`, puts
// it back, lowers the active counts (network and group), clears `weights_built`, collects its
// tuple (when `collect_tuple`, -g is on and it has one) and, when `make_function`, queues a
// function copy. Returns whether it eliminated. Queued copies enter MWERT (under the key of
// the table's record count, each raising the count of not-assembled records) at
// `insert_function_copies`, so that no walk over MWERT sees the table grow.
bool eliminate(Run& run, int mark, double test_value, bool make_function, bool collect_tuple);
void insert_function_copies(Run& run);

// The second stage of a pass with -g: every active observation whose tuple was collected is
// eliminated with `mark`; observations eliminated by the first stage of this pass (`first`,
// MWERT keys) get their function copy here, so each eliminated observation has exactly one.
// Returns the number of further eliminations.
int eliminate_tuples(Run& run, int mark, const std::vector<long>& first);

// The largest normalised residuals of one pass, descending, at most `capacity` entries. A new
// value goes after equal ones; when the list is full the last entry drops out, and a value
// not larger than every entry of a full list is not taken.
class CandidateList {
 public:
  struct Entry {
    double value;
    int32_t key;
  };
  explicit CandidateList(int capacity) : capacity_(capacity < 1 ? 1 : capacity) {}
  void offer(double value, int32_t key);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::size_t capacity_;
  std::vector<Entry> entries_;
};

// The -d loop: passes of solve, apply, statistics with data snooping, until a pass eliminates
// nothing or the -d maximum of rounds is reached (then warning 132). Prints
// "%d. Ausreisser\n" per elimination.
void data_snooping(Run& run);

}  // namespace quavi
