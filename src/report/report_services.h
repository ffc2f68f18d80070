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
// point_code_text and fix_mask are in store/network_tables.h, shared with the exports.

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

// `value` printed by `format` ("%<width>.<decimals>lf" and a plain tail), with more decimals
// where the format's would not read back as the same number to 1e-12 of itself (at most 12): an
// observed value given to 0.01 mm stays as given when the input form is read again.
std::string read_back_text(const char* format, double value);

}  // namespace quavi
