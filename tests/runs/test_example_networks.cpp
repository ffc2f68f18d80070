// The bundled example networks adjusted by the program and compared with an independent
// computation: tools/independent_adjustment.py reads the same input files, forms the
// observation equations from their textbook definitions with numerically differentiated
// Jacobians and solves them with numpy (bordered normal equations for datum and conditions).
// Its results are committed under data/ with the command that made them in their first line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/independent_results.h"

namespace quavi {
namespace {

// What the program holds after its final adjustment.
struct Adjusted {
  int exit_code = -1;
  std::vector<double> unknowns;
  double sigma0_hat = 0.0;
  double sigma_scale = 0.0;
  int redundancy = 0;
  std::vector<std::vector<double>> qxx;
};

template <class Record, class Each>
void each_record(KeyedTable<Record>& table, Each&& each) {
  table_for_each(table, [&] { each(table.record); });
}

void collect_unknowns(Adjusted& a) {
  NetworkTables& t = network_tables();
  a.unknowns.assign(static_cast<std::size_t>(t.counters.unknowns), std::nan(""));
  auto put = [&](int index, double value) {
    if (index >= 0) a.unknowns[static_cast<std::size_t>(index)] = value;
  };
  each_record(t.PUNKT, [&](const PointRecord& p) {
    put(p.unknown[0], p.north);
    put(p.unknown[1], p.east);
  });
  each_record(t.HOEHEN, [&](const HeightRecord& h) { put(h.unknown[0], h.height); });
  each_record(t.STDPKTE, [&](const StationRecord& s) {
    put(s.unknown[0], s.orientation);
    put(s.unknown[1], s.instrument_height);
  });
  each_record(t.PARAM, [&](const ParameterRecord& p) {
    for (int k = 0; k < p.count; ++k) put(p.unknown[k], p.value[k]);
  });
}

// Runs the driver's stages on one example and reads the results before they are released.
Adjusted adjust_example(const std::string& file, std::vector<std::string> options) {
  Adjusted a;
  options.insert(options.begin(), "-v");
  testing::StageRun run = testing::run_stages(std::string(QUAVI_EXAMPLES) + "/" + file, options, [&] {
    collect_unknowns(a);
    a.sigma0_hat = engine_state().sigma0_hat;
    a.sigma_scale = engine_state().sigma_scale;
    a.redundancy = engine_state().redundancy;
    SPARSE& q = matrix_set().qxx;
    a.qxx.assign(static_cast<std::size_t>(q.rows), std::vector<double>(static_cast<std::size_t>(q.cols)));
    for (int i = 0; i < q.rows; ++i)
      for (int j = 0; j < q.cols; ++j) a.qxx[i][j] = q.s_get(q, i, j) * q.scale;
  });
  a.exit_code = run.exit_code;
  if (a.exit_code != 0) ADD_FAILURE() << run.error_file;
  return a;
}

struct ExampleCase {
  const char* file;
  const char* expected;
  std::vector<std::string> options;
};

std::ostream& operator<<(std::ostream& out, const ExampleCase& c) {
  out << c.file;
  for (const std::string& o : c.options) out << " " << o;
  return out;
}

// Iterated until the increments vanish, so that the program's final linearisation point and
// the independent solution coincide; the default bound 1e-6 leaves increments of about 1e-6 m,
// which alone moves the cofactors by about 1e-9 of their size.
const ExampleCase kExamples[] = {
    {"netz2d.mka", "netz2d", {"-a", "-i10", "-I,1e-20"}},
    {"netz2d_frei.mka", "netz2d_frei", {"-a", "-i10", "-I,1e-20", "-f"}},
    {"nivellement.mka", "nivellement", {"-a", "-i10", "-I,1e-20"}},
    {"netz3d.mka", "netz3d", {"-a", "-i10", "-I,1e-20"}},
    {"bedingung.mka", "bedingung", {"-a", "-i10", "-I,1e-20"}},
    // The sparse solvers of the iterations reach the same network.
    {"netz2d.mka", "netz2d", {"-a,ldl", "-i10", "-I,1e-20"}},
    {"netz2d.mka", "netz2d", {"-a,cg", "-i10", "-I,1e-20"}},
    {"netz3d.mka", "netz3d", {"-a,ldl", "-i10", "-I,1e-20"}},
    {"netz2d_frei.mka", "netz2d_frei", {"-a,ldl", "-i10", "-I,1e-20", "-f"}},
    // Every table that may go to disk on disk: the same network.
    {"netz3d.mka", "netz3d", {"-C1", "-a", "-i10", "-I,1e-20"}},
    // With the default bound the coordinates already agree to 0.01 mm.
    {"netz3d.mka", "netz3d", {"-a", "-i10"}},
};

class ExampleNetworkTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleNetworkTest, AgreesWithTheIndependentAdjustment) {
  const ExampleCase& c = GetParam();
  testing::IndependentResults e = testing::read_independent_results(QUAVI_EXPECTED, c.expected);
  Adjusted a = adjust_example(c.file, c.options);
  ASSERT_EQ(a.exit_code, 0);
  ASSERT_EQ(a.unknowns.size(), e.unknowns.size());
  for (std::size_t k = 0; k < e.unknowns.size(); ++k) {
    // 0.01 mm for coordinates and heights; 0.001 mgon for orientations.
    double tolerance = e.tables[k] == "S" ? 1e-6 : 1e-5;
    EXPECT_NEAR(a.unknowns[k], e.unknowns[k], tolerance) << "unknown " << k << " (" << e.tables[k] << ")";
  }
  EXPECT_EQ(a.sigma_scale, e.sigma_scale);
  EXPECT_EQ(a.redundancy, e.redundancy);
  EXPECT_NEAR(a.sigma0_hat, e.s0, 1e-6 * e.s0);
  // The program's cofactors carry the weights of the scaled standard deviations, so they are
  // sigma_scale² times those of weights 1/sigma².
  double largest = 0.0;
  for (const auto& [ij, value] : e.qxx) largest = std::max(largest, std::fabs(value));
  double worst = 0.0;
  for (const auto& [ij, value] : e.qxx) {
    double program = a.qxx[ij.first][ij.second] / (a.sigma_scale * a.sigma_scale);
    worst = std::max(worst, std::fabs(program - value) / largest);
  }
  const bool converged = c.options.back() == "-I,1e-20" || c.options.back() == "-f";
  EXPECT_LT(worst, converged ? 1e-9 : 1e-6) << "largest cofactor " << largest;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleNetworkTest, ::testing::ValuesIn(kExamples));

}  // namespace
}  // namespace quavi
