// Gathers the figures of the final adjustment that the outputs print.
#include "engine/derived_figures.h"

#include "engine/run.h"
#include "engine/significance.h"
#include "model/observation_types.h"
#include "model/rotation.h"

namespace quavi {

// Fills every figure from the run's tables; point effects and detectable-error factors come first,
// with the run's snooping bound as k.
DerivedFigures compute_derived_figures(Run& run) {
  DerivedFigures figures;
  figures.point_effects = compute_point_effects(run.tables);
  figures.detectable_error_factors = compute_detectable_error_factors(run.tables, run.options.snooping_bound);
  NetworkTables& t = run.tables;
  const UnknownAccuracy accuracy = run.accuracy();
  table_for_each(t.PARAM, [&] {
    const ParameterRecord& p = t.PARAM.record;
    if (p.kind == param_plane) {
      PlaneForm plane;
      // A plane enters the map only when plane_normal_form reports success.
      if (plane_normal_form(accuracy, p.unknown, p.value, p.value0, plane)) figures.planes[p.name] = plane;
    } else if (p.kind == param_camerarot) {
      figures.camera_rotations[p.name] =
          rotation_forms(accuracy, run.settings.rotation_matrix_type, p.unknown, p.value, p.value0);
    }
  });
  table_for_each(t.TRANS, [&] {
    const TransformationRecord& r = t.TRANS.record;
    // Only kind-0 transformations get rotation forms, read from index 3 of their unknowns, values
    // and initial values as omega/phi/kappa, whatever the run's setting.
    if (r.kind == 0)
      figures.transformation_rotations[r.name] =
          rotation_forms(accuracy, rot_omega_phi_kappa, r.unknown + 3, r.value + 3, r.value0 + 3);
  });
  figures.t_quantile = test_quantile(run.engine.redundancy, run.settings.ttest_alpha);
  table_for_each(t.MWERT, [&] {
    if (!t.MWERT.record.inactive && t.MWERT.record.eliminated == 0) ++figures.assembled_observations;
  });
  // Outliers are the MWERT records left after subtracting the assembled ones and the
  // inactive-record counter; e.g. 50 records, 44 assembled and 2 inactive give 4.
  figures.outliers = static_cast<int>(t.MWERT.count) - figures.assembled_observations - t.counters.inactive_records;
  return figures;
}

}  // namespace quavi
