// The options and run identity that tests hand to the option scan, the loader and the record
// readers, one pair per test program. The program's driver owns its own per run; tests that
// only read records or scan a command line share these, reset by `reset_options`.
#pragma once

#include "support/test_options.h"
#include "base/eps.h"
#include "base/options.h"

namespace quavi {

inline RunOptions& options() {
  static RunOptions options;
  return options;
}
inline RunIdentity& identity() {
  static RunIdentity identity;
  return identity;
}
// Back to the defaults, with the zero threshold `eps`.
inline void reset_options(double eps) {
  options() = RunOptions{};
  options().eps = eps;
  identity() = RunIdentity{};
}

}  // namespace quavi
