// The four format writers behind make_plot_device (internal to the plot layer).
#pragma once

#include <memory>

#include "plot/device.h"

namespace quavi {

std::unique_ptr<PlotDevice> make_hpgl_device(PlotSink& sink);
std::unique_ptr<PlotDevice> make_svg_device(PlotSink& sink);
std::unique_ptr<PlotDevice> make_postscript_device(PlotSink& sink);
std::unique_ptr<PlotDevice> make_overlay_device(PlotSink& sink);

}  // namespace quavi
