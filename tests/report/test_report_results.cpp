// The result report as the whole program writes it (run_main with -o): the variance component
// table, the relative confidence ellipses, the robust-only form after -l, the L1 iteration
// count, and the order of the ending (the report before the -S final check). Expected figures
// come from tests/runs/data/<net>.expected, the independent numpy adjustment of
// tools/independent_adjustment.py, and from hand derivations given beside each check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/driver.h"
#include "app/option_scan.h"
#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/util.h"
#include "engine/robust.h"
#include "input/loader.h"
#include "input/program_patterns.h"
#include "model/geometry.h"
#include "report/report.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/independent_results.h"
#include "base/temp_files.h"
#include "support/test_options.h"
#include "support/text.h"

namespace quavi {
namespace {

constexpr double kGonPerRadian = 200.0 / M_PI;

using ProgramRun = testing::ReportRun;

ProgramRun run_program(const std::string& input, const std::vector<std::string>& options) {
  return testing::run_with_report(input, options);
}

std::string example(const char* net) { return std::string(QUAVI_EXAMPLES) + "/" + net + ".mka"; }

using testing::lines_of;
using testing::words_of;

// The observation codes of netz2d.mka in file order ("M <target> <code> <value>"), which is the
// row order of the residuals in the expected file.
std::vector<std::string> observation_codes(const std::string& path) {
  std::vector<std::string> codes;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words_of(line);
    if (w.size() >= 4 && w[0] == "M") codes.push_back(w[2]);
  }
  return codes;
}

std::map<std::string, std::vector<std::string>> variance_rows(const std::string& report) {
  std::map<std::string, std::vector<std::string>> rows;
  bool in_table = false;
  for (const std::string& line : lines_of(report)) {
    if (line.rfind(";Varianzkomponentensch", 0) == 0) {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (line.empty()) break;
    std::vector<std::string> w = words_of(line.substr(1));
    if (w.size() == 13 && w[0] != "Gruppe") rows[w[0]] = w;
  }
  return rows;
}

// Upper alpha-quantile of chi-square with n degrees of freedom by bisection on its closed-form
// survival function (even n: Poisson sum; odd n: erfc plus the odd-order series), a second
// algorithm beside the program's incomplete beta function.
double chi_square_quantile(int n, double alpha) {
  auto survival = [n](double x) {
    double h = 0.5 * x, sum = 0.0, term;
    if (n % 2 == 0) {
      term = 1.0;
      for (int k = 0; k < n / 2; ++k) sum += term, term *= h / (k + 1);
      return std::exp(-h) * sum;
    }
    term = std::sqrt(x);
    for (int k = 0; k < (n - 1) / 2; ++k) sum += term, term *= x / (2 * k + 3);
    return std::erfc(std::sqrt(h)) + std::sqrt(2.0 / M_PI) * std::exp(-h) * sum;
  };
  double low = 0.0, high = 1000.0;
  for (int k = 0; k < 200; ++k) {
    double mid = 0.5 * (low + high);
    (survival(mid) > alpha ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

TEST(VarianceComponents, TableAgreesWithTheIndependentResidualsAndFQuantiles) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_INDEPENDENT, "netz2d");
  // At alpha = 1e-6 both groups pass in the first pass, so the residuals are those of the one
  // adjustment the independent solution made.
  const double alpha = 1e-6;
  // The probability is set by the settings key: the -V value does not reach the settings yet.
  std::string dir = testing::scratch_dir("report_variance");
  testing::write_file(dir + "/net.mka", "FTestAlpha = 0.0001\n" + testing::read_file(example("netz2d")));
  ProgramRun r = run_program(dir + "/net.mka", {"-a", "-i10", "-I,1e-20", "-V"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_NE(r.report.find(";Varianzkomponentensch\xE4tzung 1. (alpha = 0.0%)\n"), std::string::npos) << r.report;
  auto rows = variance_rows(r.report);
  ASSERT_EQ(rows.size(), 3u) << r.report;

  std::vector<std::string> codes = observation_codes(example("netz2d"));
  ASSERT_EQ(codes.size(), e.residual.size());
  // The a priori variance of each observation from the independent normalised residual
  // w = |v| / sqrt(r·σ²): σ² = v² / (w²·r). The distances ("s S 0.002 0.000002") have
  // 2 mm + 2 ppm each, the directions 0.5 mgon.
  std::map<std::string, double> square_sum, weighted_square_sum, weight_sum, independent_r;
  std::map<std::string, int> count;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const double v = e.residual[k], r_k = e.redundancy_number[k];
    auto w = e.normalized_residual.find(static_cast<int>(k));
    ASSERT_NE(w, e.normalized_residual.end()) << k;
    const double variance = v * v / (w->second * w->second * r_k);
    square_sum[codes[k]] += v * v;
    weighted_square_sum[codes[k]] += v * v / variance;
    weight_sum[codes[k]] += 1.0 / variance;
    independent_r[codes[k]] += r_k;
    ++count[codes[k]];
  }
  double redundancy_sum = 0.0;
  for (const char* code : {"H", "S"}) {
    const std::vector<std::string>& w = rows[code];
    ASSERT_EQ(w.size(), 13u) << code;
    EXPECT_EQ(std::stoi(w[1]), count[code]) << code;
    EXPECT_EQ(w[2], "0");
    double sum_r = std::stod(w[3]);
    redundancy_sum += sum_r;
    EXPECT_NEAR(sum_r, independent_r[code], 1e-3) << code;
    // s a priori: the standard deviation of an observation of the group's mean weight,
    // sqrt(n / Σ(1/σ²)), in mgon or mm; 0.5 mgon for the directions, which all have it.
    const double prior = std::sqrt(count[code] / weight_sum[code]) * 1000.0;
    EXPECT_NEAR(std::stod(w[4]), prior, 1e-4) << code;
    if (std::string(code) == "H") {
      EXPECT_NEAR(prior, 0.5, 1e-9);
    }
    // s1 = sqrt(sum v^2 / sum r), in mgon or mm.
    double s1 = std::sqrt(square_sum[code] / sum_r) * 1000.0;
    EXPECT_NEAR(std::stod(w[5]), s1, 2e-4) << code;
    // The group's variance factor f = Σ(v²/σ²) / Σr; s2 = √f · s a priori; T = f, or 1/f
    // below 1.
    const double ratio = weighted_square_sum[code] / independent_r[code];
    EXPECT_NEAR(std::stod(w[6]), std::sqrt(ratio) * prior, 2e-4) << code;
    bool inverted = ratio < 1.0;
    EXPECT_NEAR(std::stod(w[7]), inverted ? 1.0 / ratio : ratio, 2e-3) << code;
    // F(n, inf) = chi2_n / n upper, F(inf, n) = n / chi2_n lower; the program takes 10000
    // for infinity, which at this alpha moves the quantile by a few per cent.
    int n = count[code];
    double quantile = inverted ? n / chi_square_quantile(n, 1.0 - alpha) : chi_square_quantile(n, alpha) / n;
    EXPECT_NEAR(std::stod(w[8]), quantile, 0.05 * quantile) << code;
    EXPECT_EQ(w[9], "==") << code;
    // The smallest and largest residual of the group.
    double low = 1e9, high = -1e9;
    for (std::size_t k = 0; k < codes.size(); ++k)
      if (codes[k] == code) low = std::min(low, e.residual[k]), high = std::max(high, e.residual[k]);
    EXPECT_NEAR(std::stod(w[10]), low * 1000.0, 2e-4) << code;
    EXPECT_NEAR(std::stod(w[11]), high * 1000.0, 2e-4) << code;
  }
  // The redundancy numbers of all groups add up to the redundancy of the network.
  EXPECT_NEAR(redundancy_sum, e.redundancy, 2e-3);
  const std::vector<std::string>& global = rows["s0"];
  ASSERT_EQ(global.size(), 13u);
  EXPECT_EQ(std::stoi(global[1]), static_cast<int>(e.residual.size()));
  EXPECT_NEAR(std::stod(global[3]), e.redundancy, 1e-3);
  EXPECT_NEAR(std::stod(global[5]), e.s0, 1e-4);
}

TEST(VarianceComponents, NoTableWithoutTheEstimation) {
  ProgramRun r = run_program(example("netz2d"), {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.report.find("Varianzkomponentensch"), std::string::npos);
}

// Qdd = Q33 + Q44 - Q34 - Q43 (2 x 2 blocks of the independent Qxx for points 3 and 4, which
// have no heights), Sigma = s0^2 Qdd; its eigenvalues in closed form
// lambda = (a + c)/2 +- sqrt(((a - c)/2)^2 + b^2), the eigenvector of the larger one
// (b, lambda - a) in (north, east), Hz its bearing atan2(east, north) folded into [0, 200] gon.
TEST(RelativeEllipses, PrintedAxesAgreeWithADenseComputation) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_INDEPENDENT, "netz2d");
  std::string dir = testing::scratch_dir("report_relative");
  std::string input = testing::read_file(example("netz2d")) + ".Funktionen\nRelativeKonfidenzellipse = 3 4\n.End\n";
  testing::write_file(dir + "/net.mka", input);
  ProgramRun r = run_program(dir + "/net.mka", {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::vector<std::string> lines = lines_of(r.report);
  std::vector<std::string> w;
  for (std::size_t k = 0; k + 2 < lines.size(); ++k)
    if (lines[k] == "; relative Konfidenzellipsen") w = words_of(lines[k + 2]);
  ASSERT_EQ(w.size(), 14u) << r.report;
  EXPECT_EQ(w[0], "3");
  EXPECT_EQ(w[1], "4");
  const int i3 = e.index["P 3 0"], i4 = e.index["P 4 0"];
  const int idx[2][2] = {{i3, i3 + 1}, {i4, i4 + 1}};
  double q[2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      q[a][b] = e.q(idx[0][a], idx[0][b]) + e.q(idx[1][a], idx[1][b]) - e.q(idx[0][a], idx[1][b]) -
                e.q(idx[1][a], idx[0][b]);
  const double s02 = e.s0 * e.s0;
  const double a = q[0][0] * s02, b = q[0][1] * s02, c = q[1][1] * s02;
  const double mean = 0.5 * (a + c), radius = std::hypot(0.5 * (a - c), b);
  const double length_a_mm = std::sqrt(mean + radius) * 1000.0, length_b_mm = std::sqrt(mean - radius) * 1000.0;
  double hz = std::atan2(mean + radius - a, b) * kGonPerRadian;
  if (hz < 0.0) hz += 400.0;
  if (hz > 200.0) hz -= 200.0;
  // The columns are headed dRe (east), dHo (north), dhoe, as Re and Ho are everywhere else.
  EXPECT_NEAR(std::stod(w[2]), (e.value["P 4 1"] - e.value["P 3 1"]) * 1000.0, 1e-3);
  EXPECT_NEAR(std::stod(w[3]), (e.value["P 4 0"] - e.value["P 3 0"]) * 1000.0, 1e-3);
  EXPECT_EQ(w[4], "0.0000");
  EXPECT_NEAR(std::stod(w[5]), length_a_mm, 0.01);
  EXPECT_NEAR(std::stod(w[6]), hz, 0.001);
  EXPECT_EQ(w[7], "100.0000");  // a horizontal axis
  EXPECT_NEAR(std::stod(w[8]), length_b_mm, 0.01);
  EXPECT_EQ(w[10], "100.0000");
  EXPECT_EQ(w[11], "0.00");  // no heights: the third axis has no length
}

TEST(RobustOnly, L1WithoutAdjustmentOmitsAccuraciesTestsAndCorrelations) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_INDEPENDENT, "netz2d");
  // The stages run in the test process, so that the run's own count can be read beside the
  // report's.
  const std::string dir = testing::scratch_dir("robust_only");
  int state_l1_iterations = -1;
  const testing::StageRun stages = testing::run_stages(
      example("netz2d"), {"-v", "-o" + dir + "/out.erg", "-l"},
      [&](quavi::Run& current) { state_l1_iterations = current.robust.l1_iterations; },
      [](quavi::Run& current) {
        adjustment_stage(current);
        report_stage(current);
      });
  const ProgramRun r{stages.exit_code, testing::read_file(dir + "/out.erg"), stages.error_file};
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::vector<std::string> lines = lines_of(r.report);
  // The L1 line carries the simplex pivots of the estimate; every unknown enters the basis by
  // one pivot at least, so there are at least u of them.
  int l1_iterations = -1;
  for (const std::string& line : lines)
    if (line.find("Iterationen fuer L1Norm") != std::string::npos) l1_iterations = std::stoi(line.substr(2, 4));
  EXPECT_EQ(l1_iterations, state_l1_iterations);
  EXPECT_GE(l1_iterations, static_cast<int>(e.unknowns.size()));
  EXPECT_NE(r.report.find("\n;Beobachtungen            Wert        v           T\n"), std::string::npos);
  for (const char* absent : {"Red    nv", "Korrelation", "Signifikanz", "+/-", "T-Quantil (5.0%)"})
    EXPECT_EQ(r.report.find(absent), std::string::npos) << absent;
  // Point lines end after the coordinates ("%12s %1s %12.4lf %12.4lf " and no result fields),
  // set-up lines after the instrument height ("%11.5lf %9.5lf ").
  bool in_points = false;
  int points = 0;
  for (const std::string& line : lines) {
    if (line.rfind(";Punktnummer", 0) == 0) {
      in_points = true;
      continue;
    }
    if (in_points && (line.empty() || line[0] == ';')) in_points = false;
    if (in_points) {
      EXPECT_EQ(line.size(), 41u) << line;
      ++points;
    }
    if (line.rfind(";Standpunkt ", 0) == 0) {
      EXPECT_EQ(line.size(), std::string(";Standpunkt ").size() + 15 + 12 + 10) << line;
    }
  }
  EXPECT_EQ(points, 6);
}

// The -S final check assembles once more after the report; a free network's datum count
// belongs to the solution the report shows. d = f - n + u of the independent solution. The
// check writes its misclosures into "kl.m" of the working folder, so the run has a scratch
// folder of its own for it.
TEST(Ending, ReportComesBeforeTheFinalCheck) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_INDEPENDENT, "netz2d_frei");
  const int datum = e.redundancy - static_cast<int>(e.residual.size()) + static_cast<int>(e.unknowns.size());
  ASSERT_GT(datum, 0);
  ProgramRun r;
  std::string misclosures;
  {
    testing::ScratchWorkingFolder folder("final_check");
    ASSERT_TRUE(folder.entered());
    r = run_program(example("netz2d_frei"), {"-a", "-i10", "-I,1e-20", "-f", "-S"});
    misclosures = testing::read_file(folder.path() + "/kl.m");
  }
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(misclosures.rfind("Xkl=[\n", 0), 0u) << misclosures;
  char line[64];
  std::snprintf(line, sizeof line, "; +%4d Datumsverf\xFCgungen\n", datum);
  EXPECT_NE(r.report.find(line), std::string::npos) << r.report;
  std::snprintf(line, sizeof line, "; =%4d Freiheitsgrade\n", e.redundancy);
  EXPECT_NE(r.report.find(line), std::string::npos) << r.report;
}

// Debug mode dumps the 3D point list into "xerg.m" of the working folder: the coordinates as
// read (two fixed points added to netz2d, hand values), their standard deviations (0 for
// fixed coordinates) and correlations (0 without unknowns).
TEST(DebugDumps, PointList3DGoesIntoXerg) {
  std::string dir = testing::scratch_dir("report_xerg");
  std::string input = testing::read_file(example("netz2d"));
  const std::string anchor = "P 6 11  4599.7100  3099.7900\n";
  ASSERT_NE(input.find(anchor), std::string::npos);
  input.replace(input.find(anchor), anchor.size(), anchor + "K A 000 1.5 2.25 3.125\nK B 000 4.5 5.25 6.125\n");
  testing::write_file(dir + "/net.mka", input);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ProgramRun r = run_program(dir + "/net.mka", {"-a", "-i10", "-I,1e-20", "-D"});
  std::string xerg = testing::read_file(dir + "/xerg.m");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::size_t x = xerg.find("Xxyzx=[\n"), sd = xerg.find("Xxyzs=[\n"), k = xerg.find("Xxyzk=[\n");
  ASSERT_NE(x, std::string::npos) << xerg;
  ASSERT_NE(sd, std::string::npos);
  ASSERT_NE(k, std::string::npos);
  std::vector<std::string> values = words_of(xerg.substr(x + 8, sd - x - 8));
  const std::vector<std::string> expected = {"1.5", "2.25", "3.125", "4.5", "5.25", "6.125", "]"};
  EXPECT_EQ(values, expected);
  for (const std::string& word : words_of(xerg.substr(sd + 8, k - sd - 8)))
    if (word != "]") {
      EXPECT_EQ(word, "0");
    }
  EXPECT_EQ(words_of(xerg.substr(k + 8)).size(), 36u + 1u);
}

// Coordinate observations are held reduced to a centroid; the report adds the reduction back:
// 100.003 + 0.5 = 100.503 and 199.998 - 1.25 = 198.748 (hand sums).
TEST(CentroidReduction, ListedValueHasTheReductionAddedBack) {
  std::string dir = testing::scratch_dir("report_centroid");
  testing::write_file(dir + "/net.mka",
                      ".Unbekannte\nK A 000 100.0 200.0 300.0\n.End\n.Beobachtungen\ns X 0.001\ns Y 0.001\n"
                      "X A 100.003\nY A 199.998\n.End\n");
  std::string name = dir + "/net.mka";
  std::vector<std::string> words{"quavi", name, "-v"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  reset_messages();
  set_temp_base_directory(dir);
  set_error_stream(std::fopen((dir + "/quavi.err").c_str(), "w"));
  set_eps(machine_epsilon());
  reset_options(eps());
  compile_program_patterns();
  std::string form;
  RunInput loaded;
  try {
    scan_options(static_cast<int>(argv.size()), argv.data(), 0, options(), identity());
    load_input(identity().input_name, loaded.network, loaded.covariance, options());
    std::FILE* out = std::tmpfile();
    quavi::Run current = make_run(loaded);
    current.centroid.offset[0][0] = 0.5;
    current.centroid.offset[0][1] = -1.25;
    write_report(current, out, {.report_form = false}, compute_derived_figures(current));
    form = testing::read_stream(out);
    std::fclose(out);
  } catch (const RunEnd& end) {
    ADD_FAILURE() << "exit " << end.exit_code << testing::read_file(dir + "/quavi.err");
  }
  reset_input_state(loaded.network, loaded.covariance, options());
  release_program_patterns();
  reset_messages();
  EXPECT_NE(form.find("100.5030"), std::string::npos) << form;
  EXPECT_NE(form.find("198.7480"), std::string::npos) << form;
  EXPECT_EQ(form.find("100.0030"), std::string::npos) << form;
}

}  // namespace
}  // namespace quavi
