// The settings' defaults.
#include "store/settings.h"

namespace quavi {

Settings default_settings(double ftest_alpha, double ttest_alpha) {
  Settings settings;
  settings.ftest_alpha = ftest_alpha;
  settings.ttest_alpha = ttest_alpha;
  return settings;
}

}  // namespace quavi
