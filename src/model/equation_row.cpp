// The row an equation fills. A row holds a handful of entries, so a linear search is the
// fastest look-up and keeps the entries in the order they were entered.
#include "model/equation_row.h"

namespace quavi {

void EquationRow::clear() {
  entries_.clear();
  misclosure = 0.0;
  sigma = 0.0;
}

EquationRow::Entry* EquationRow::find(int unknown) {
  for (Entry& e : entries_)
    if (e.unknown == unknown) return &e;
  return nullptr;
}

void EquationRow::set(int unknown, double value) {
  if (unknown < 0) return;
  if (Entry* e = find(unknown)) {
    e->value = value;
    return;
  }
  entries_.push_back({unknown, value});
}

void EquationRow::add(int unknown, double value) {
  if (unknown < 0) return;
  if (Entry* e = find(unknown)) {
    e->value += value;
    return;
  }
  entries_.push_back({unknown, value});
}

double EquationRow::value(int unknown) const {
  for (const Entry& e : entries_)
    if (e.unknown == unknown) return e.value;
  return 0.0;
}

}  // namespace quavi
