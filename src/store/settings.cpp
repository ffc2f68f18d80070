// The run's settings: one object of each kind, filled by the reader and read by every stage.
#include "store/settings.h"

namespace quavi {

namespace {

Settings settings_object;
PlotSettings plot_object;
SceneSettings scene_object;

}  // namespace

Settings& settings() { return settings_object; }
PlotSettings& plot_settings() { return plot_object; }
SceneSettings& scene_settings() { return scene_object; }

void reset_settings(double ftest_alpha, double ttest_alpha) {
  settings_object = Settings{};
  settings_object.ftest_alpha = ftest_alpha;
  settings_object.ttest_alpha = ttest_alpha;
  plot_object = PlotSettings{};
  scene_object = SceneSettings{};
}

}  // namespace quavi
