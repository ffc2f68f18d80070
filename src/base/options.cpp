// The run's options and identity: one object each, filled by the option scan of the
// application (app/option_scan.h) and read by every stage.
#include "base/options.h"

namespace quavi {

const char* const kPlotFormats[kPlotFormatCount] = {
    "undefiend", "hpgl|HPGL", "svg|SVG", "postscript|ps", "overlay|ovl|TOP50|top50"};

namespace {

RunOptions run_options;
RunIdentity run_identity;

}  // namespace

RunOptions& options() { return run_options; }
RunIdentity& identity() { return run_identity; }

void reset_options(double eps) {
  run_options = RunOptions{};
  run_options.eps = eps;
  run_identity = RunIdentity{};
}

}  // namespace quavi
