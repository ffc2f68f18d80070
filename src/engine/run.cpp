// The run object and the lookups it starts with.
#include "engine/run.h"

namespace quavi {

ObservationEquation table_equation(int type_index) { return observation_type(type_index).equation; }
ConditionFunction table_condition(int condition_type_index) {
  return condition_type(condition_type_index).function;
}

Run::Run(RunOptions& options, RunState& state, NetworkTables& tables, Settings& settings,
         Directives& directives, ObservationCovariance& covariance)
    : options(options),
      state(state),
      tables(tables),
      settings(settings),
      directives(directives),
      covariance(covariance) {}

}  // namespace quavi
