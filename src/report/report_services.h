// Look-ups that the result report shares with the other outputs: names of points, parameters
// and point codes, the fix mask of a record's unknowns, and the significance mark of a change.
// The figures behind them (standard deviations, correlations, the t quantile) come from the
// engine.
#pragma once

#include <string>

#include "engine/unknown_accuracy.h"
#include "store/network_tables.h"

namespace quavi {

// The NAMEN text of a point id; "" for an id that is not found.
const char* point_name_text(NetworkTables& tables, int id);
// The NAMEP text of a parameter, camera, photo or group id; "" when not found.
const char* parameter_name_text(NetworkTables& tables, int id);
// The PCODE text without its enclosing double quotes; "" for -1.
std::string point_code_text(NetworkTables& tables, int id);
// n characters, '1' for an index that is not -1 (estimated) and '0' for -1 (fixed); "" for
// n < 1.
std::string fix_mask(int n, const int* indices);

// "<>" when |x - x0| / unknown_sigma(accuracy, index) exceeds `quantile` (the run's t quantile), "=="
// otherwise.
const char* significance_mark(const UnknownAccuracy& accuracy, double quantile, double x, double x0,
                              int index);
// The same for angles in gon: the change is taken in the range of +-200 gon first.
const char* significance_mark_gon(const UnknownAccuracy& accuracy, double quantile, double x, double x0,
                                  int index, double factor_to_gon);
// The mark of a change against a standard deviation given directly, in the same unit (derived
// values whose accuracy is propagated, not read from Qxx).
const char* significance_mark_sigma(double quantile, double change, double sigma);

}  // namespace quavi
