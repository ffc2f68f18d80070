// The run's options and identity: one object each, filled by the option scan of the
// application (app/option_scan.h) and read by every stage.
#include "base/options.h"

namespace quavi {

const char* const kPlotFormats[kPlotFormatCount] = {
    "undefiend", "hpgl|HPGL", "svg|SVG", "postscript|ps", "overlay|ovl|TOP50|top50"};

}  // namespace quavi
