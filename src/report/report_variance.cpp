// The variance component table after the observation listing: per observation group the
// statistics of its residuals, its a posteriori standard deviations and the F test against its
// a priori value, as the variance component estimation left them in the group records.
//
// Layout (fixed here, columns separated by one blank, every line a comment):
//   ";Varianzkomponentenschätzung <pass>. (alpha = <FTestAlpha in %>%)"
//   a header and a unit line, then per group with observations or eliminations
//   name, n, eliminated, Σr, s a priori, s1, s2, T, F quantile, "=="/"<>", min v, max v and
//   the mean absolute deviation. "s a priori" and s2 are the standard deviations of an
//   observation of the group's mean weight before and after the estimate, so that T is the
//   square of their ratio, the group's variance factor (or its inverse); s1 is the unweighted
//   estimate sqrt(Σv²/Σr). Standard deviations and residuals are printed in mgon or mm
//   (·1000), those of the global group "s0" as the dimensionless factor they are.
#include <cstring>
#include <vector>

#include "engine/variance_components.h"
#include "report/report_services.h"
#include "report/report_writer.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

namespace {

void write_group_row(const ReportWriter& w, const GroupRecord& g) {
  const char* name = parameter_name_text(w.run->tables, g.name);
  const double factor = std::strcmp(name, kGlobalGroupName) == 0 ? 1.0 : 1000.0;
  w.put(";%-13s %5d %5d %8.3lf %10.4lf %10.4lf %10.4lf %8.3lf %8.3lf %4s %10.4lf %10.4lf %10.4lf\n", name, g.count,
        g.eliminated, g.redundancy_sum, prior_sigma(g) * factor, g.sigma_estimate * factor,
        g.sigma_estimate_weighted * factor, g.test_value, g.f_quantile, g.test_ok ? "==" : "<>",
        g.min_residual * factor, g.max_residual * factor, g.mean_absolute_deviation * factor);
}

}  // namespace

void write_variance_components(const ReportWriter& w) {
  // Without an estimation pass the group records hold no statistics to show.
  if (!w.with_var_comp || w.run->variance_passes == 0) return;
  NetworkTables& t = w.run->tables;
  std::vector<GroupRecord> groups;
  table_for_each(t.KLASS, [&] {
    const GroupRecord& g = t.KLASS.record;
    if (g.count != 0 || g.eliminated != 0) groups.push_back(g);
  });
  w.put(";\n;Varianzkomponentensch\xE4tzung %d. (alpha = %.1lf%%)\n", w.run->variance_passes,
        w.run->settings.ftest_alpha * 100.0);
  w.put(";%-13s %5s %5s %8s %10s %10s %10s %8s %8s %4s %10s %10s %10s\n", "Gruppe", "n", "Ausr.", "Summe r",
        "s a priori", "s1", "s2", "T", "F-Quant.", "Test", "min v", "max v", "mittl.Abw.");
  w.put(";%-13s %5s %5s %8s %10s %10s %10s %8s %8s %4s %10s %10s %10s\n", "", "", "", "", "[mgon/mm]", "[mgon/mm]",
        "[mgon/mm]", "", "", "", "[mgon/mm]", "[mgon/mm]", "[mgon/mm]");
  for (const GroupRecord& g : groups) write_group_row(w, g);
  w.put("\n");
}

}  // namespace quavi
