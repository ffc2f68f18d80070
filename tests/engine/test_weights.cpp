// Weights from a given observation covariance ('q' records) over the active observations,
// compacted past inactive records, and P = Qll^-1, checked densely. Qll carries every variance
// scaled by sigma_scale², the given ones too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "input/records.h"
#include "network_fixture.h"
#include "store/settings.h"

namespace quavi::testing {
namespace {

constexpr Variant kFixed = {"fixed", {{false, false}, {false, true}, {true, true}, {true, true}}, {0, 0, 0, 0}};

class GivenCovariance : public NetworkTest {
 protected:
  // Records 0..m-1 in walk order; record 3 is a function record (inactive), so active row
  // k is record k for k < 3 and record k+1 after it.
  void load_with_covariance() {
    std::vector<Obs> obs = network_observations(true);
    load(kFixed, obs);
    add_observation(static_cast<int>(obs.size()) + 1, obs[0], false);
    const int records = static_cast<int>(obs.size()) + 1;
    NetworkTables& t = run().tables;
    table_find_or_fail(t.MWERT, 4);
    t.MWERT.record.inactive = 1;
    table_put(t.MWERT);
    // qq: sigma² on the diagonal with correlations 0.3 between neighbours (diagonally
    // dominant, so positive definite).
    ObservationCovariance& cov = covariance_;
    cov.given = true;
    cov.observation_count = records;
    q_.assign(records, std::vector<double>(records, 0.0));
    for (int i = 0; i < records; ++i) q_[i][i] = std::pow(0.001 * (1 + i % 3), 2);
    for (int i = 0; i + 1 < records; ++i) q_[i][i + 1] = q_[i + 1][i] = 0.3 * std::sqrt(q_[i][i] * q_[i + 1][i + 1]);
    s_define(cov.qq, S_SYMSPARSE, records, records, 1.0);
    cov.row_extents.clear();
    for (int i = 0; i < records; ++i) {
      for (int j = i; j < records; ++j)
        if (q_[i][j] != 0.0) cov.qq.s_set(cov.qq, i, j, q_[i][j]);
      cov.row_extents.push_back({i + 1, std::min(i + 1, records - 1)});
    }
    for (int i = 0; i < records; ++i)
      if (i != 3) rows_.push_back(i);
    // Covariance row i names record i, the inactive one included: the assembly must leave out
    // the row whose record has no design row.
    cov.records.clear();
    for (int i = 0; i < records; ++i) cov.records.push_back(i);
  }
  void TearDown() override {
    ObservationCovariance& cov = covariance_;
    cov.given = false;
    cov.records.clear();
    cov.row_extents.clear();
    s_free(cov.qq);
    NetworkTest::TearDown();
  }
  static double symmetric_at(const SPARSE& m, int i, int j) { return i <= j ? value_at(m, i, j) : value_at(m, j, i); }
  std::vector<std::vector<double>> q_;
  std::vector<int> rows_;  // record of each active row
};

// "Original": the rows are the covariance matrix in the observations' units; Qll holds it
// scaled by sigma_scale² like the variances of observations without a row.
TEST_F(GivenCovariance, OriginalKeepsTheGivenCovarianceScaledAndPInvertsIt) {
  load_with_covariance();
  settings_.covariance_matrix = 0;
  build_a_matrix(run(), false, true);
  const MatrixSet& m = run().matrices;
  const double scale2 = run().engine.sigma_scale * run().engine.sigma_scale;
  const int n = static_cast<int>(rows_.size());
  ASSERT_EQ(m.qll.rows, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(symmetric_at(m.qll, i, j), q_[rows_[i]][rows_[j]] * scale2, 1e-12 * scale2) << i << "," << j;
  // P·Qll = I, row by row in dense arithmetic.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += symmetric_at(m.p, i, k) * symmetric_at(m.qll, k, j);
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;
    }
}

// As the loader numbers them: covariance row k belongs to the k-th active observation, so the
// function record (walk position 3) has none and row 3 is the record after it. An observation
// eliminated later loses its design row; its covariance row and column drop out with it and the
// others keep their pairs.
TEST_F(GivenCovariance, RowsBelongToTheRecordsTheLoaderNamed) {
  load_with_covariance();
  ObservationCovariance& cov = covariance_;
  cov.records = rows_;
  NetworkTables& t = run().tables;
  table_find_or_fail(t.MWERT, 6);  // walk position 5, covariance row 4
  t.MWERT.record.eliminated = 1;
  table_put(t.MWERT);
  settings_.covariance_matrix = 0;
  build_a_matrix(run(), false, true);
  const MatrixSet& m = run().matrices;
  const double scale2 = run().engine.sigma_scale * run().engine.sigma_scale;
  std::vector<int> covariance_row;  // per design row
  for (int k = 0; k < static_cast<int>(rows_.size()); ++k)
    if (rows_[k] != 5) covariance_row.push_back(k);
  const int n = static_cast<int>(covariance_row.size());
  ASSERT_EQ(m.qll.rows, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(symmetric_at(m.qll, i, j), q_[covariance_row[i]][covariance_row[j]] * scale2, 1e-12 * scale2)
          << i << "," << j;
}

TEST_F(GivenCovariance, GroupVariancesScaleTheCorrelations) {
  load_with_covariance();
  settings_.covariance_matrix = 1;
  build_a_matrix(run(), false, true);
  const MatrixSet& m = run().matrices;
  const double scale = run().engine.sigma_scale;
  NetworkTables& t = run().tables;
  std::vector<double> sigma;
  table_for_each(t.MWERT, [&] {
    if (t.MWERT.record.inactive) return;
    const int group = t.MWERT.record.group;
    sigma.push_back((group == groups_[type_S] ? kSigmaDistance : kSigmaDirection) * scale);
  });
  const int n = static_cast<int>(rows_.size());
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const double k = q_[rows_[i]][rows_[j]] / std::sqrt(q_[rows_[i]][rows_[i]] * q_[rows_[j]][rows_[j]]);
      EXPECT_NEAR(symmetric_at(m.qll, i, j), sigma[i] * k * sigma[j], 1e-12) << i << "," << j;
    }
}

}  // namespace
}  // namespace quavi::testing
