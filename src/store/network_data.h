// The network data of one run: what the loader fills from the input file and every later
// stage reads, in one object that the driver owns and hands to the loader and then to the
// run. A test owns one of its own, so nothing of a network outlives the object that holds it.
#pragma once

#include "store/directives.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

struct NetworkData {
  NetworkTables tables;
  Settings settings;
  PlotSettings plot;
  SceneSettings scene;
  Directives directives;
};

// Back to the state before any load: the tables closed (their disk files removed), the
// settings at their defaults with the given test probabilities, no directives.
void reset_network_data(NetworkData& data, double ftest_alpha, double ttest_alpha);

}  // namespace quavi
