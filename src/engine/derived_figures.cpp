// Gathers the figures of the final adjustment that the outputs print.
#include "engine/derived_figures.h"

#include "engine/assembly.h"
#include "engine/significance.h"
#include "model/observation_types.h"
#include "model/rotation.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

DerivedFigures compute_derived_figures() {
  DerivedFigures figures;
  figures.point_effects = compute_point_effects();
  figures.detectable_error_factors = compute_detectable_error_factors();
  NetworkTables& t = network_tables();
  table_for_each(t.PARAM, [&] {
    const ParameterRecord& p = t.PARAM.record;
    if (p.kind == param_plane) {
      PlaneForm plane;
      if (plane_normal_form(p.unknown, p.value, p.value0, plane)) figures.planes[p.name] = plane;
    } else if (p.kind == param_camerarot) {
      figures.camera_rotations[p.name] =
          rotation_forms(settings().rotation_matrix_type, p.unknown, p.value, p.value0);
    }
  });
  table_for_each(t.TRANS, [&] {
    const TransformationRecord& r = t.TRANS.record;
    if (r.kind == 0)
      figures.transformation_rotations[r.name] =
          rotation_forms(rot_omega_phi_kappa, r.unknown + 3, r.value + 3, r.value0 + 3);
  });
  figures.t_quantile = test_quantile(engine_state().redundancy, settings().ttest_alpha);
  return figures;
}

}  // namespace quavi
