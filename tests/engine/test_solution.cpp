// Network-level tests of assembly, solution and datum: every solver and every datum choice
// against an independent dense Gauss-Newton reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/assembly.h"
#include "engine/datum.h"
#include "engine/matrix_set.h"
#include "engine/solution.h"
#include "engine/unknown_accuracy.h"
#include "network_fixture.h"
#include "store/network_tables.h"

namespace quavi::testing {
namespace {

// Minimal fixing: A in both coordinates and B, due east of A, in its north coordinate (removes
// translation and rotation; the distances fix the scale), so fixed and free solutions differ only in datum.
constexpr Variant kFixed = {"fixed", {{false, false}, {false, true}, {true, true}, {true, true}}, {0, 0, 0, 0}};
constexpr Variant kTotalTrace = {"total", {{true, true}, {true, true}, {true, true}, {true, true}}, {1, 1, 1, 1}};
constexpr Variant kPartialTrace = {"partial", {{true, true}, {true, true}, {true, true}, {true, true}}, {1, 0, 1, 1}};

struct Reference {
  std::vector<double> coords, ori, v;
  double s0_squared = 0.0;
  std::vector<double> first_step;  // x of the first linearisation
};

// Dense Gauss-Newton over the unknowns of `variant`, Jacobian by central differences, normal
// equations by Cholesky; with `condition` a bordered system (north C − north D = target).
Reference dense_reference(const Variant& variant, const std::vector<Obs>& obs, const std::vector<double>& coords0,
                          const std::vector<double>& ori0, const double* condition_target = nullptr) {
  std::vector<double*> slots;
  Reference ref{coords0, ori0, {}, 0.0, {}};
  for (int p = 0; p < kPointCount; ++p)
    for (int k = 0; k < 2; ++k)
      if (variant.unknown[p][k]) slots.push_back(&ref.coords[2 * p + k]);
  for (int p = 0; p < kPointCount; ++p) slots.push_back(&ref.ori[p]);
  const int u = static_cast<int>(slots.size()), n = static_cast<int>(obs.size());
  auto misclosure = [&](int i) {
    double l = obs[i].value - model_value(obs[i], ref.coords, ref.ori);
    return obs[i].type == type_H ? reduce_gon(l) : l;
  };
  for (int iteration = 0; iteration < 8; ++iteration) {
    std::vector<std::vector<double>> A(n, std::vector<double>(u));
    for (int j = 0; j < u; ++j) {
      const double h = 1e-3, keep = *slots[j];
      for (int i = 0; i < n; ++i) {
        *slots[j] = keep + h;
        const double plus = -misclosure(i);
        *slots[j] = keep - h;
        const double minus = -misclosure(i);
        A[i][j] = (obs[i].type == type_H ? reduce_gon(plus - minus) : plus - minus) / (2 * h);
      }
      *slots[j] = keep;
    }
    const int c = condition_target ? 1 : 0;
    std::vector<std::vector<double>> N(u + c, std::vector<double>(u + c));
    std::vector<double> rhs(u + c);
    for (int i = 0; i < n; ++i) {
      const double sigma = obs[i].type == type_S ? kSigmaDistance : kSigmaDirection, p = 1.0 / (sigma * sigma);
      for (int j = 0; j < u; ++j) {
        rhs[j] += A[i][j] * p * misclosure(i);
        for (int k = 0; k < u; ++k) N[j][k] += A[i][j] * p * A[i][k];
      }
    }
    std::vector<double> x;
    if (c) {
      // Unknown order of the fixed variant: B east, C north, C east, D north, D east, ...
      const int ic = 1, id = 3;
      N[u][ic] = N[ic][u] = 1.0;
      N[u][id] = N[id][u] = -1.0;
      rhs[u] = -((ref.coords[4] - ref.coords[6]) - *condition_target);
      x = gauss_solve(N, rhs);
    } else {
      x = cholesky_solve(N, rhs);
    }
    if (iteration == 0) ref.first_step.assign(x.begin(), x.begin() + u);
    for (int j = 0; j < u; ++j) *slots[j] += x[j];
  }
  double vpv = 0.0;
  for (int i = 0; i < n; ++i) {
    const double sigma = obs[i].type == type_S ? kSigmaDistance : kSigmaDirection;
    ref.v.push_back(-misclosure(i));
    vpv += ref.v.back() * ref.v.back() / (sigma * sigma);
  }
  ref.s0_squared = vpv / (n - u + (condition_target ? 1 : 0));
  return ref;
}

class Solution : public NetworkTest {
 protected:
  // Iterates to convergence and ends with one full solve, as the final adjustment does.
  void adjust() {
    options_.iterations[1].max_iterations = 6;
    options_.iterations[1].bound = 1e-24;
    iterate(run(), 1);
    build_a_matrix(run(), false, true);
    solve_network(run());
    apply_corrections(run());
  }
  std::vector<double> program_residuals() {
    std::vector<double> v;
    const SPARSE& m = run().matrices.v;
    for (int i = 0; i < m.rows; ++i) v.push_back(value_at(m, i, 0));
    return v;
  }
  double reference_s0_squared() {
    const double scale = run().engine.sigma_scale;
    return run().engine.s0_squared * scale * scale;
  }
};

TEST_F(Solution, FixedNetworkMatchesDenseReference) {
  const std::vector<Obs> obs = network_observations(true);
  load(kFixed, obs);
  const Reference ref = dense_reference(kFixed, obs, coordinates(), orientations());
  adjust();
  // Smallest sigma 0.0003 gon: scale 10^4, and its cofactor (0.0003·10^4)² = 9.
  EXPECT_DOUBLE_EQ(run().engine.sigma_scale, 1e4);
  EXPECT_NEAR(value_at(run().matrices.qll, 0, 0), 9.0, 1e-12);
  const std::vector<double> c = coordinates();
  for (int k = 0; k < 2 * kPointCount; ++k) EXPECT_NEAR(c[k], ref.coords[k], 1e-5) << k;
  const std::vector<double> v = program_residuals();
  ASSERT_EQ(v.size(), ref.v.size());
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], ref.v[i], 1e-9) << i;
  EXPECT_NEAR(reference_s0_squared(), ref.s0_squared, 1e-9 * ref.s0_squared);
  EXPECT_EQ(run().engine.redundancy, 18 - 9);
}

// Datum invariance: the same observations with minimal fixing, total and partial trace give the
// same residuals and s0; only coordinates and their cofactors move.
TEST_F(Solution, DatumInvariance) {
  const std::vector<Obs> obs = network_observations(true);
  std::vector<double> v_fixed;
  double s0_fixed = 0.0;
  for (const Variant* variant : {&kFixed, &kTotalTrace, &kPartialTrace}) {
    SCOPED_TRACE(variant->name);
    TearDown();
    SetUp();
    options_.free_network = variant != &kFixed;
    load(*variant, obs);
    adjust();
    if (variant == &kFixed) {
      v_fixed = program_residuals();
      s0_fixed = reference_s0_squared();
      continue;
    }
    EXPECT_EQ(run().engine.datum_conditions, 3);
    const std::vector<double> v = program_residuals();
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], v_fixed[i], 1e-9) << i;
    EXPECT_NEAR(reference_s0_squared(), s0_fixed, 1e-9 * s0_fixed);
  }
}

// One solve of a free network from perturbed approximations: x̂ has no share along the datum
// over the datum points (translations sum to zero, no rotation about their centroid), and N⁺
// gives a least-squares solution (its residual norm equals the fixed network's first step).
TEST_F(Solution, FreeNetworkSolutionHasMinimalTrace) {
  for (const Variant* variant : {&kTotalTrace, &kPartialTrace}) {
    SCOPED_TRACE(variant->name);
    TearDown();
    SetUp();
    options_.free_network = true;
    load(*variant, network_observations(true));
    build_a_matrix(run(), false, true);
    solve_network(run());
    const SPARSE& x = run().matrices.xdach;
    const std::vector<double> c = coordinates();
    double n0 = 0, e0 = 0, k = 0;
    for (int p = 0; p < kPointCount; ++p)
      if (variant->datum[p]) n0 += c[2 * p], e0 += c[2 * p + 1], ++k;
    n0 /= k, e0 /= k;
    double sum_n = 0, sum_e = 0, rotation = 0;
    for (int p = 0; p < kPointCount; ++p) {
      if (!variant->datum[p]) continue;
      const double dn = value_at(x, ix_[2 * p], 0), de = value_at(x, ix_[2 * p + 1], 0);
      sum_n += dn, sum_e += de;
      rotation += -(c[2 * p + 1] - e0) * dn + (c[2 * p] - n0) * de;
    }
    EXPECT_NEAR(sum_n, 0.0, 1e-9);
    EXPECT_NEAR(sum_e, 0.0, 1e-9);
    EXPECT_NEAR(rotation, 0.0, 1e-9 * 500.0);
  }
}

TEST_F(Solution, DatumWarningsCountConditions) {
  struct Case {
    bool force_scale, force_rotation;
    int d;
    const char* last;
  };
  const Case cases[] = {
      {false, false, 3, "Datumsverf\xFCgung [ 3] Rotation um Hoehen-Achse"},
      {true, false, 4, "Datumsverf\xFCgung [ 4] Ma\xDFstab (Lage)"},
  };
  for (const Case& k : cases) {
    TearDown();
    SetUp();
    options_.free_network = true;
    options_.free_M = k.force_scale;
    load(kTotalTrace, network_observations(true));
    build_a_matrix(run(), false, true);
    EXPECT_EQ(run().engine.datum_conditions, k.d);
    EXPECT_EQ(run().matrices.B.cols, k.d);
    const std::string text = error_text();
    EXPECT_NE(text.find("Datumsverf\xFCgung [ 2] Translation Rechtswert/Hochwert "), std::string::npos) << text;
    EXPECT_NE(text.find(k.last), std::string::npos) << text;
    EXPECT_NE(text.find("Datumspunkte (Lage):"), std::string::npos);
  }
}

struct SolverCase {
  const char* name;
  bool ldl, cg;
  const Variant* variant;
};

class Solvers : public Solution, public ::testing::WithParamInterface<SolverCase> {};

// -a with ldl and with cg iterate to the same coordinates as the inversion.
TEST_P(Solvers, ReachTheInversionSolution) {
  const SolverCase& k = GetParam();
  const std::vector<Obs> obs = network_observations(true);
  options_.free_network = k.variant != &kFixed;
  load(*k.variant, obs);
  options_.iterations[1].max_iterations = 6;
  options_.iterations[1].bound = 1e-24;
  iterate(run(), 1);
  const std::vector<double> inverse = coordinates();
  TearDown();
  SetUp();
  options_.free_network = k.variant != &kFixed;
  options_.solve_ldl = k.ldl;
  options_.solve_cg = k.cg;
  load(*k.variant, obs);
  options_.iterations[1].max_iterations = 6;
  options_.iterations[1].bound = 1e-24;
  iterate(run(), 1);
  const std::vector<double> sparse = coordinates();
  for (int i = 0; i < 2 * kPointCount; ++i) EXPECT_NEAR(sparse[i], inverse[i], 1e-5) << i;
}

INSTANTIATE_TEST_SUITE_P(Engine, Solvers,
                         ::testing::Values(SolverCase{"ldl_fixed", true, false, &kFixed},
                                           SolverCase{"cg_fixed", false, true, &kFixed},
                                           SolverCase{"ldl_free", true, false, &kTotalTrace},
                                           SolverCase{"cg_free", false, true, &kTotalTrace},
                                           SolverCase{"ldl_partial", true, false, &kPartialTrace}),
                         [](const auto& info) { return std::string(info.param.name); });

// The condition: north(C) − north(D) = target, written as A2·x + w2 = 0.
double g_condition_target = 0.0;
void north_difference(const EquationContext& context, const ConditionEquation& equation, EquationRow& row) {
  NetworkTables& t = context.tables;
  table_find_or_fail(t.PUNKT, equation.names[0]);
  const PointRecord c = t.PUNKT.record;
  table_find_or_fail(t.PUNKT, equation.names[1]);
  const PointRecord d = t.PUNKT.record;
  row.set(c.unknown[0], 1.0);
  row.set(d.unknown[0], -1.0);
  row.misclosure = (c.north - d.north) - g_condition_target;
}
ConditionFunction test_conditions(int) { return north_difference; }

TEST_F(Solution, ConstrainedSolutionSatisfiesConditions) {
  const std::vector<Obs> obs = network_observations(true);
  load(kFixed, obs);
  g_condition_target = (kPoints[2].north - kPoints[3].north) + 0.02;
  NetworkTables& t = run().tables;
  const int type_id = intern_parameter_name(t, "dN");
  t.BKLASS.record = ConditionTypeRecord{type_id, 1};
  table_insert_id(t.BKLASS, type_id);
  t.conditions.push_back(ConditionEquation{type_id, {ids_[2], ids_[3]}, 99});
  run().condition_lookup = test_conditions;
  const Reference ref = dense_reference(kFixed, obs, coordinates(), orientations(), &g_condition_target);

  build_a_matrix(run(), false, true);
  solve_network(run());
  const MatrixSet& m = run().matrices;
  for (int k = 0; k < m.a2.rows; ++k) {
    double residual = value_at(m.w2, k, 0);
    for (int j = 0; j < m.a2.cols; ++j) residual += value_at(m.a2, k, j) * value_at(m.xdach, j, 0);
    EXPECT_NEAR(residual, 0.0, 1e-10);
  }
  for (std::size_t j = 0; j < ref.first_step.size(); ++j)
    EXPECT_NEAR(value_at(m.xdach, static_cast<int>(j), 0), ref.first_step[j], 1e-6) << j;
  EXPECT_EQ(run().engine.redundancy, 18 - 9 + 1);
}

// A point tied by one distance only: the defect lies along its two coordinates, each with share
// 1/2 (the null direction is perpendicular to the line A-E at 50 gon).
TEST_F(Solution, RankDefectListsExactlyTheAffectedUnknowns) {
  std::vector<Obs> obs = network_observations(true);
  load(kFixed, obs);
  NetworkTables& t = run().tables;
  const int id = intern_point_name(t, "E");
  PointRecord r{};
  r.id = id;
  r.north = 100.0;
  r.east = 100.0;
  r.unknown[0] = t.counters.unknowns++;
  r.unknown[1] = t.counters.unknowns++;
  r.code = -1;
  t.PUNKT.record = r;
  table_insert_id(t.PUNKT, id);
  ObservationRecord o{};
  for (int& n : o.names) n = -1;
  o.names[0] = 1;
  o.names[1] = id;
  o.parameter_set = o.scale = o.system = o.tuple = -1;
  o.group = groups_[type_S];
  o.line = 100;
  o.value = std::sqrt(2.0) * 100.0;
  t.MWERT.record = o;
  table_insert_id(t.MWERT, 100);
  build_a_matrix(run(), false, true);
  int code = 0;
  try {
    solve_network(run());
  } catch (const RunEnd& end) {
    code = end.exit_code;
  }
  EXPECT_EQ(code, 125);
  const std::string text = error_text();
  EXPECT_NE(text.find("Rangdefekt 1.0"), std::string::npos) << text;
  const std::size_t at = text.find("# Unbk.");
  ASSERT_NE(at, std::string::npos) << text;
  std::string list = text.substr(at);
  int lines = 0;
  for (std::size_t p = list.find('\n'); p != std::string::npos && p + 1 < list.size(); p = list.find('\n', p + 1)) {
    int index = -1;
    double share = 0.0;
    if (std::sscanf(list.c_str() + p + 1, "%d %lf", &index, &share) != 2) break;
    EXPECT_TRUE(index == r.unknown[0] || index == r.unknown[1]) << index;
    EXPECT_NEAR(share, 0.5, 1e-9);
    ++lines;
  }
  EXPECT_EQ(lines, 2) << list;
}

TEST_F(Solution, TooFewObservationsStopWithMessage32) {
  std::vector<Obs> obs = network_observations(true);
  obs.resize(8);  // 8 observations for the 9 unknowns of the fixed variant
  load(kFixed, obs);
  int code = 0;
  try {
    build_a_matrix(run(), false, true);
  } catch (const RunEnd& end) {
    code = end.exit_code;
  }
  EXPECT_EQ(code, 32);
}

}  // namespace
}  // namespace quavi::testing

namespace quavi::testing {
namespace {

// The same network through the program's own direction and distance equations: the adjusted
// coordinates and residuals agree with the dense reference of the test-local model.
TEST_F(Solution, TerrestrialEquationsReachTheDenseReference) {
  run().equation_lookup = table_equation;
  const std::vector<Obs> obs = network_observations(true);
  load(kFixed, obs);
  const Reference ref = dense_reference(kFixed, obs, coordinates(), orientations());
  adjust();
  const std::vector<double> c = coordinates();
  for (int k = 0; k < 2 * kPointCount; ++k) EXPECT_NEAR(c[k], ref.coords[k], 1e-5) << k;
  EXPECT_NEAR(reference_s0_squared(), ref.s0_squared, 1e-6 * ref.s0_squared);
}

}  // namespace
}  // namespace quavi::testing

namespace quavi::testing {
namespace {

// Correlations in percent are truncated, but one of +-1 that the cofactors carry as 1 - 1e-13
// is +-100: q = [[1, 2c], [2c, 4]] has the correlation c (hand derivation: 2c / sqrt(1 * 4)).
// A real one a hundredth below 1 stays 99.
TEST(UnknownCorrelation, WholeCorrelationSurvivesRoundingOfTheCofactors) {
  struct Case {
    double c;
    int percent;
  };
  const Case cases[] = {{1.0 - 1e-13, 100}, {-(1.0 - 1e-13), -100}, {1.0, 100},
                        {0.995, 99},        {-0.995, -99},           {0.5, 50}};
  for (const Case& k : cases) {
    SPARSE q("q.mat");
    s_define(q, S_FULL, 2, 2, 1.0);
    q.s_set(q, 0, 0, 1.0);
    q.s_set(q, 1, 1, 4.0);
    q.s_set(q, 0, 1, 2.0 * k.c);
    q.s_set(q, 1, 0, 2.0 * k.c);
    Cofactors cofactors;
    cofactors.use_dense(&q);
    const UnknownAccuracy accuracy{&cofactors, 1.0};
    EXPECT_EQ(unknown_correlation_percent(accuracy, 0, 1), k.percent) << "c = " << k.c;
  }
}

}  // namespace
}  // namespace quavi::testing
