// The results of tools/independent_adjustment.py for the example networks (tests/runs/data):
// an adjustment computed with numpy from the input files alone, against which the program's
// coordinates, standard deviations, residuals and cofactors are checked.
#pragma once

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quavi::testing {

struct IndependentResults {
  double sigma_scale = 0.0;
  double s0 = 0.0;
  int redundancy = 0;
  std::vector<double> unknowns;        // adjusted values by unknown index
  std::vector<std::string> tables;     // "P", "H", "S" or "p" per unknown index
  std::map<std::string, double> value;  // "P 3 0" (table, name, component) -> adjusted value
  std::map<std::string, int> index;     // "P 3 0" -> unknown index
  std::vector<double> residual;         // v = computed - observed, by observation row
  std::vector<double> redundancy_number;  // r_i = (Qvv P)_ii, by observation row
  // w_i = |v_i| / sqrt(r_i Qll_ii) by observation row, where the tool gives it (r_i > 1e-6)
  std::map<int, double> normalized_residual;
  std::map<std::pair<int, int>, double> qxx;  // i <= j, cofactors with weights 1/sigma^2
  int nullity = -1;  // with --nullity: the null space dimension of sqrt(P)·A, else -1

  double q(int i, int j) const {
    auto found = qxx.find({std::min(i, j), std::max(i, j)});
    return found == qxx.end() ? 0.0 : found->second;
  }
};

// Reads <folder>/<net>.expected.
inline IndependentResults read_independent_results(const std::string& folder, const std::string& net) {
  IndependentResults e;
  std::ifstream in(folder + "/" + net + ".expected");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "sigma_scale") words >> e.sigma_scale;
    if (what == "s0") words >> e.s0;
    if (what == "redundancy") words >> e.redundancy;
    if (what == "unknown") {
      int index, component;
      std::string table, point;
      double value;
      words >> index >> table >> point >> component >> value;
      std::string key = table + " " + point + " " + std::to_string(component);
      e.value[key] = value;
      e.index[key] = index;
      e.unknowns.push_back(value);
      e.tables.push_back(table);
    }
    if (what == "residual") {
      int row;
      double v;
      words >> row >> v;
      e.residual.push_back(v);
    }
    if (what == "redundancy_number") {
      int row;
      double r;
      words >> row >> r;
      e.redundancy_number.push_back(r);
    }
    if (what == "normalized_residual") {
      int row;
      double w;
      words >> row >> w;
      e.normalized_residual[row] = w;
    }
    if (what == "nullity") words >> e.nullity;
    if (what == "qxx") {
      int i, j;
      double value;
      words >> i >> j >> value;
      e.qxx[{i, j}] = value;
    }
  }
  return e;
}

}  // namespace quavi::testing
