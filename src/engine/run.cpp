// The run object and the lookups it starts with.
#include "engine/run.h"

namespace quavi {

// Reads the equation from the constant observation type table at this index; the run uses this
// function as its default equation lookup.
ObservationEquation table_equation(int type_index) { return observation_type(type_index).equation; }
ConditionFunction table_condition(int condition_type_index) {
  return condition_type(condition_type_index).function;
}

// Only binds references. The run owns none of these objects, so each one must outlive the run.
Run::Run(RunOptions& options, const RunIdentity& identity, RunState& state, NetworkTables& tables,
         Settings& settings, const PlotSettings& plot, const SceneSettings& scene, Directives& directives,
         ObservationCovariance& covariance)
    : options(options),
      identity(identity),
      state(state),
      tables(tables),
      settings(settings),
      plot(plot),
      scene(scene),
      directives(directives),
      covariance(covariance) {
  // The run starts on the dense path, reading Qxx from its own matrix set, until a solve switches
  // it to the sparse factor.
  cofactors.use_dense(&matrices.qxx);
}

}  // namespace quavi
