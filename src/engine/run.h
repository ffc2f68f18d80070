// One run of the adjustment: the object the driver creates after loading and hands to every
// stage. It refers to what the stages read and the loader filled (options and run identity,
// run-time values, network tables, settings, output definitions, the given observation
// covariance) and holds
// what the engine computes and keeps from stage to stage (the named matrices, the engine's
// scalars, the robust and outlier bookkeeping, the variance-component passes, the function
// copies waiting to enter MWERT) and where the assembly finds the equations. Nothing of it
// lives beyond the run, so two runs (or two test cases) never see each other's state.
#pragma once

#include <vector>

#include "base/options.h"
#include "base/run_state.h"
#include "engine/assembly.h"
#include "engine/cofactors.h"
#include "engine/matrix_set.h"
#include "engine/robust.h"
#include "engine/snooping.h"
#include "engine/unknown_accuracy.h"
#include "input/records.h"
#include "model/centroid.h"
#include "store/directives.h"
#include "store/network_records.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

// The equation of an observation type and the function of a condition type as the constant
// type tables give them: the lookups a run starts with.
ObservationEquation table_equation(int type_index);
ConditionFunction table_condition(int condition_type_index);

struct Run {
  Run(RunOptions& options, const RunIdentity& identity, RunState& state, NetworkTables& tables,
      Settings& settings, const PlotSettings& plot, const SceneSettings& scene, Directives& directives,
      ObservationCovariance& covariance);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  RunOptions& options;
  const RunIdentity& identity;  // the run line the report starts with
  RunState& state;
  NetworkTables& tables;
  Settings& settings;
  const PlotSettings& plot;    // printed by the report with the settings
  const SceneSettings& scene;  // likewise
  Directives& directives;
  ObservationCovariance& covariance;

  MatrixSet matrices;
  // Qxx of the last solution as every stage reads it: `matrices.qxx` on the dense path, the
  // sparse factor's selected inverse on the other; `cofactor_path` records which path the
  // final solutions take (chosen once per adjustment by the network's size).
  Cofactors cofactors;
  CofactorPath cofactor_path = CofactorPath::automatic;
  EngineState engine;
  RobustState robust;
  OutlierState outliers;
  // The offsets by which coordinate observations are held reduced; the report adds them back.
  CentroidReduction centroid;
  int variance_passes = 0;  // estimate-and-test passes of the variance components
  // Function copies of eliminated observations, entering MWERT at `insert_function_copies`.
  std::vector<ObservationRecord> pending_copies;
  // Where the assembly finds the equation of an observation type and the function of a
  // condition type; a test (or a family of types still under construction) may point them
  // elsewhere.
  EquationLookup equation_lookup = table_equation;
  ConditionLookup condition_lookup = table_condition;

  // The accuracy of the unknowns after the last solve: its Qxx and variance factor.
  UnknownAccuracy accuracy() const { return UnknownAccuracy{&cofactors, engine.s0_squared}; }
};

}  // namespace quavi
