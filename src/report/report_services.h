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

// The input form's numbers: `value` printed by `format` (one conversion "%[width][.decimals]"
// of f, e or E, "l" allowed, and a plain tail), with more decimals where the format's would not
// read back as the value. The form is read again as input: a value that comes back rounded
// moves the network (a simulated distance that loses 1e-9 of itself moves s0 by 1e-8).
//
// exact_text: as the same double, for every value that is held as it is written; with
// `as_held`, the conversion the loader applies, as text whose conversion gives the same double
// as that of `value` (the shortest such text, where the value itself would need 17 digits).
std::string exact_text(const char* format, double value, double (*as_held)(double) = nullptr);
// read_back_text: to 1e-12 of itself (of at least 1 for fixed-point texts; at most 12
// decimals there, 16 in exponent texts), for values converted for printing (radians to gon),
// which carry rounding of their own and are not drawn out to their last bit: 100 gon through
// radians stays 100.0000.
std::string read_back_text(const char* format, double value);
// accuracy_text: to 1e-12 of itself however small it is, for accuracies, some of which are
// converted (observed angle unknowns) and whose size says nothing about the digits they need
// (a group accuracy of 1.5e-06 m is not 0.000002).
std::string accuracy_text(const char* format, double value);

// The fewest significant digits ("%.*g") that read back as the same double.
std::string shortest_exact(double value);

}  // namespace quavi
