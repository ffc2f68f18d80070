// Returning a run's network data to the state before any load.
#include "store/network_data.h"

namespace quavi {

void reset_network_data(NetworkData& data, double ftest_alpha, double ttest_alpha) {
  close_network_tables(data.tables);
  data.settings = default_settings(ftest_alpha, ttest_alpha);
  data.plot = PlotSettings{};
  data.scene = SceneSettings{};
  data.directives = Directives{};
}

}  // namespace quavi
