// The result report of the example networks. Its figures are read back from the printed text
// and compared with tests/runs/data/<net>.expected, the independent numpy adjustment of
// tools/independent_adjustment.py (adjusted unknowns, s0 and Qxx with weights 1/sigma^2): a
// coordinate must agree to the printed 0.1 mm ... 0.0001 m and a standard deviation
// s0 * sqrt(Qxx(i,i)) to the printed 0.1 mm. The whole-report expected files under data/ were
// written by the program and accepted only after these checks passed on the same runs; the
// lines of the run header (date, command line) are left out of the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/util.h"
#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "engine/significance.h"
#include "input/loader.h"
#include "input/program_patterns.h"
#include "report/report.h"
#include "report/report_services.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/independent_results.h"
#include "support/text.h"

namespace quavi {
namespace {

struct RunResult {
  int exit_code = -1;
  std::string report;  // report form after the run
  std::string input_form;
  double sigma0_hat = 0.0;
  std::string errors;  // the error file
};

// Runs the driver's stages in this process and writes both forms before the tables close.
RunResult run_network(const std::string& path, std::vector<std::string> options) {
  RunResult r;
  options.insert(options.begin(), "-v");
  testing::StageRun run = testing::run_stages(path, options, [&](quavi::Run& current) {
    bool adjusted = current.options.adjust;
    const DerivedFigures figures = compute_derived_figures(current);
    std::FILE* out = std::tmpfile();
    write_report(current, out, {.report_form = true, .adjusted = adjusted}, figures);
    r.report = testing::read_stream(out);
    std::fclose(out);
    out = std::tmpfile();
    write_report(current, out, {.report_form = false, .adjusted = adjusted}, figures);
    r.input_form = testing::read_stream(out);
    std::fclose(out);
    r.sigma0_hat = current.engine.sigma0_hat;
  });
  r.exit_code = run.exit_code;
  r.errors = run.error_file;
  if (r.exit_code != 0) ADD_FAILURE() << run.error_file;
  return r;
}

using testing::lines_of;

// The first line of `report` that begins with `start`, or "".
std::string line_starting(const std::string& report, const std::string& start) {
  for (const std::string& line : lines_of(report))
    if (line.rfind(start, 0) == 0) return line;
  return std::string();
}

// One printed row of a point list: name, values and the sd/change columns as text.
struct PrintedPoint {
  double value[2] = {0, 0};
  std::string sd[2], change[2];
};

// The columns of the 2D list ("%12s %1s %12.4lf %12.4lf %5s %5s%3s %5s %3d %6s %6s") and of
// the height list (same widths, height and undulation).
std::map<std::string, PrintedPoint> printed_points(const std::string& report, const char* header) {
  std::map<std::string, PrintedPoint> points;
  std::vector<std::string> lines = lines_of(report);
  bool in_list = false;
  for (const std::string& line : lines) {
    if (line.rfind(header, 0) == 0) {
      in_list = true;
      continue;
    }
    if (!in_list) continue;
    if (line.empty() || line[0] == ';') break;
    PrintedPoint p;
    std::string name = line.substr(0, 12);
    name.erase(0, name.find_first_not_of(' '));
    p.value[0] = std::stod(line.substr(15, 12));
    p.value[1] = std::stod(line.substr(28, 12));
    auto field = [&](std::size_t at, std::size_t width) {
      if (line.size() < at + width) return std::string();
      std::string f = line.substr(at, width);
      f.erase(0, f.find_first_not_of(' '));
      return f;
    };
    p.sd[0] = field(41, 5);
    p.sd[1] = field(47, 5);
    p.change[0] = field(66, 6);
    p.change[1] = field(73, 6);
    points[name] = p;
  }
  return points;
}

std::string fixed4(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%12.4lf", value);
  return buffer;
}

struct FigureCase {
  const char* net;
  std::vector<std::string> options;
};

class ReportFigures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(ReportFigures, PrintedCoordinatesAndDeviationsAgreeWithTheIndependentAdjustment) {
  const FigureCase& c = GetParam();
  testing::IndependentResults e = testing::read_independent_results(QUAVI_INDEPENDENT, c.net);
  RunResult r = run_network(std::string(QUAVI_EXAMPLES) + "/" + c.net + ".mka", c.options);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NEAR(r.sigma0_hat, e.s0, 1e-6 * e.s0);
  int checked = 0;
  auto check = [&](const std::string& table, const std::string& name, int component, double printed,
                   const std::string& sd) {
    std::string key = table + " " + name + " " + std::to_string(component);
    auto found = e.value.find(key);
    if (found == e.value.end()) {
      EXPECT_TRUE(sd.empty()) << key << " is fixed but prints a deviation";
      return;
    }
    // Four printed decimals: half a unit of the last digit plus the solutions' 0.01 mm.
    EXPECT_NEAR(printed, found->second, 0.00005 + 1e-5) << key;
    int i = e.index[key];
    double sigma_mm = e.s0 * std::sqrt(e.qxx[{i, i}]) * 1000.0;
    ASSERT_FALSE(sd.empty()) << key;
    EXPECT_NEAR(std::stod(sd), sigma_mm, 0.05 + 1e-3) << key;
    ++checked;
  };
  for (const auto& [name, p] : printed_points(r.report, ";Punktnummer         Hoch/X"))
    for (int k = 0; k < 2; ++k) check("P", name, k, p.value[k], p.sd[k]);
  for (const auto& [name, p] : printed_points(r.report, ";Punktnummer          Hoehe")) check("H", name, 0, p.value[0], p.sd[0]);
  int coordinates = 0;
  for (const auto& [key, value] : e.value)
    if (key[0] == 'P' || key[0] == 'H') ++coordinates;
  EXPECT_EQ(checked, coordinates);

  // s0 and [pvv] = r·s0² of the statistics block, four printed decimals.
  const std::string s0 = line_starting(r.report, "; s0    = ");
  const std::string pvv = line_starting(r.report, "; [pvv] = ");
  ASSERT_FALSE(s0.empty()) << r.report;
  ASSERT_FALSE(pvv.empty()) << r.report;
  EXPECT_NEAR(std::stod(s0.substr(10, 10)), e.s0, 0.00005 + 1e-6);
  EXPECT_NEAR(std::stod(pvv.substr(10, 10)), e.s0 * e.s0 * e.redundancy, 0.00005 + 1e-6);
  EXPECT_NE(r.report.find("; =" + std::string(e.redundancy < 10 ? "   " : "  ") + std::to_string(e.redundancy) +
                          " Freiheitsgrade\n; s0    = "),
            std::string::npos)
      << "the lines follow the degrees of freedom";
}

INSTANTIATE_TEST_SUITE_P(Examples, ReportFigures,
                         ::testing::Values(FigureCase{"netz2d", {"-a", "-i10", "-I,1e-20"}},
                                           FigureCase{"netz2d_frei", {"-a", "-i10", "-I,1e-20", "-f"}},
                                           FigureCase{"nivellement", {"-a", "-i10", "-I,1e-20"}},
                                           FigureCase{"netz3d", {"-a", "-i10", "-I,1e-20"}},
                                           FigureCase{"bedingung", {"-a", "-i10", "-I,1e-20"}}));

// The global test's line for netz2d (independent s0 1.0148393, r = 19: [pvv] = 19.5681 between
// the table values χ²(0.025; 19) = 8.907 and χ²(0.975; 19) = 32.852) and for the levelling
// (s0 1.7054893, r = 5: [pvv] = 14.5435 above χ²(0.975; 5) = 12.833).
TEST(ReportText, GlobalTestLine) {
  RunResult net = run_network(std::string(QUAVI_EXAMPLES) + "/netz2d.mka", {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(net.exit_code, 0);
  EXPECT_EQ(line_starting(net.report, "; Globaltest"),
            "; Globaltest s0 gegen 1 (Chi-Quadrat, FTestAlpha 5 %): 8.9065 <= [pvv] <= 32.8523 angenommen");
  RunResult level = run_network(std::string(QUAVI_EXAMPLES) + "/nivellement.mka", {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(level.exit_code, 0);
  EXPECT_EQ(line_starting(level.report, "; Globaltest"),
            "; Globaltest s0 gegen 1 (Chi-Quadrat, FTestAlpha 5 %): [pvv] > 12.8325 abgelehnt, s0 zu gro\xDF");
  // The error probability is the F test's: -V10 makes it 10 % (χ²(0.95; 19) = 30.144).
  RunResult ten = run_network(std::string(QUAVI_EXAMPLES) + "/netz2d.mka", {"-a", "-i10", "-I,1e-20", "-V10"});
  ASSERT_EQ(ten.exit_code, 0);
  EXPECT_NE(line_starting(ten.report, "; Globaltest").find("(Chi-Quadrat, FTestAlpha 10 %): 10.1170 <= [pvv] <= 30.1435 "),
            std::string::npos)
      << ten.report;
}

// Only a report with results shows them: not the unadjusted report, not the form after robust
// estimation alone, not the input form.
TEST(ReportText, NoGlobalTestWithoutResults) {
  RunResult plain = run_network(std::string(QUAVI_EXAMPLES) + "/netz2d.mka", {});
  ASSERT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.report.find("; s0 "), std::string::npos);
  EXPECT_EQ(plain.report.find("Globaltest"), std::string::npos);
  std::string robust_only;
  testing::StageRun run = testing::run_stages(
      std::string(QUAVI_EXAMPLES) + "/netz2d.mka", {"-v", "-l"}, [&](quavi::Run& current) {
        std::FILE* out = std::tmpfile();
        write_report(
            current, out,
            {.report_form = true, .adjusted = true, .with_variance_components = true, .robust_only = true},
            compute_derived_figures(current));
        robust_only = testing::read_stream(out);
        std::fclose(out);
      });
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  EXPECT_NE(robust_only.find("Freiheitsgrade"), std::string::npos);
  EXPECT_EQ(robust_only.find("Globaltest"), std::string::npos);
  EXPECT_EQ(robust_only.find("[pvv]"), std::string::npos);
  RunResult adjusted = run_network(std::string(QUAVI_EXAMPLES) + "/netz2d.mka", {"-a"});
  ASSERT_EQ(adjusted.exit_code, 0);
  // The same run's report form has the line, so its absence from the input form is the form's.
  ASSERT_NE(adjusted.report.find("Globaltest"), std::string::npos);
  EXPECT_EQ(adjusted.input_form.find("Globaltest"), std::string::npos);
}

// Everything after the run header (its first four lines hold the date and the command line).
std::string without_run_header(const std::string& report) {
  std::size_t at = 0;
  for (int k = 0; k < 4 && at != std::string::npos; ++k) at = report.find('\n', at) + 1;
  return report.substr(at);
}

TEST(ReportText, WholeReportsOfTheExamples) {
  for (const char* net : {"netz2d", "nivellement", "bedingung"}) {
    RunResult r = run_network(std::string(QUAVI_EXAMPLES) + "/" + net + ".mka", {"-a", "-i10", "-I,1e-20"});
    ASSERT_EQ(r.exit_code, 0);
    std::string expected_path = std::string(QUAVI_REPORT_DATA) + "/" + net + ".erg";
    if (std::getenv("QUAVI_WRITE_REPORTS")) testing::write_file(expected_path, without_run_header(r.report));
    EXPECT_EQ(without_run_header(r.report), testing::read_file(expected_path)) << net;
  }
}

TEST(ReportText, InputFormReadsBackToTheSameAdjustment) {
  std::string dir = testing::scratch_dir("roundtrip");
  RunResult first = run_network(std::string(QUAVI_EXAMPLES) + "/netz2d.mka", {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(first.exit_code, 0);
  std::string path = dir + "/netz2d_adjusted.mka";
  testing::write_file(path, first.input_form);
  RunResult second = run_network(path, {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(second.exit_code, 0);
  EXPECT_NEAR(second.sigma0_hat, first.sigma0_hat, 1e-6 * first.sigma0_hat);
  auto a = printed_points(first.report, ";Punktnummer         Hoch/X");
  auto b = printed_points(second.report, ";Punktnummer         Hoch/X");
  ASSERT_EQ(a.size(), 6u);
  ASSERT_EQ(b.size(), a.size());
  for (const auto& [name, p] : a) {
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(fixed4(b[name].value[k]), fixed4(p.value[k])) << name;
      EXPECT_EQ(b[name].sd[k], p.sd[k]) << name;
      // Read back at its adjusted values the network moves no further.
      if (!b[name].change[k].empty()) {
        EXPECT_TRUE(b[name].change[k] == "0.0" || b[name].change[k] == "-0.0") << name;
      }
    }
  }
}

// Reads back the input form of `folder`/`net`.mka after its adjustment: the second run starts at
// the solution, so it gives the same s0 (to `s0_tolerance` of itself) and prints the same
// coordinates and standard deviations of its more than `points` points.
void expect_input_form_reads_back(const std::string& folder, const char* net, double s0_tolerance,
                                  std::size_t points) {
  SCOPED_TRACE(net);
  RunResult first = run_network(folder + "/" + net + ".mka", {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(first.exit_code, 0);
  std::string path = testing::scratch_dir("roundtrip_form") + "/" + net + "_adjusted.mka";
  testing::write_file(path, first.input_form);
  RunResult second = run_network(path, {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(second.exit_code, 0);
  EXPECT_NEAR(second.sigma0_hat, first.sigma0_hat, s0_tolerance * first.sigma0_hat);
  auto a = printed_points(first.report, ";Punktnummer         Hoch/X");
  auto b = printed_points(second.report, ";Punktnummer         Hoch/X");
  ASSERT_GT(a.size(), points);
  ASSERT_EQ(b.size(), a.size());
  for (const auto& [name, p] : a)
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(fixed4(b[name].value[k]), fixed4(p.value[k])) << name;
      EXPECT_EQ(b[name].sd[k], p.sd[k]) << name;
    }
}

// Shapes and transformations read back too: their parameter records in the input form carry
// the adjusted values and fix masks, so the second run starts at the solution and stays there.
TEST(ReportText, InputFormOfShapesAndTransformationsReadsBack) {
  for (const char* net : {"formen", "lokal_bau"}) expect_input_form_reads_back(QUAVI_EXAMPLES, net, 1e-6, 3);
}

// Correlated networks read back with their 'q' rows: the input form writes them after the
// observations, in the units it writes the observations in (gon, where the file had degrees),
// so the second run has the same covariance, the same s0 and the same sigmas. Without the rows
// s0 of the network in degrees read back was 0.4879 instead of 0.4962.
TEST(ReportText, InputFormOfCorrelatedNetworksReadsBack) {
  for (const char* net : {"korreliert_teilweise_grad", "korreliert_teilweise_gruppen", "korreliert_original"})
    expect_input_form_reads_back(QUAVI_INDEPENDENT, net, 1e-9, 2);
}

// netz2d with one distance deleted by the user: from set-up 5 to point 6, which no
// observation joins. A deleted observation takes no part in the adjustment, so the network is
// netz2d's and tests/runs/data/netz2d.expected (numpy, which leaves ".del" out) holds its
// result. The function listing sets the deleted value against that network:
//   s = hypot(n6 - n5, e6 - e5) = 1637.83107 m from the adjusted P5 and P6,
//   d = 1637.8440 - s,
//   F = (-dn/s, -de/s, dn/s, de/s) on (n5, e5, n6, e6) (dn = n6 - n5, de = e6 - e5),
//   sigma = s0 * sqrt(F Qxx F') with Qxx of the numpy solution, T = |d| / sigma.
TEST(DeletedObservations, ListedWithTheirValueFromTheAdjustedNetworkAndReadBack) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_INDEPENDENT, "netz2d");
  std::string input = testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka");
  const std::string after = "M 4   H    85.0752\n";
  const std::size_t at = input.find(after);
  ASSERT_NE(at, std::string::npos);
  input.insert(at + after.size(), ".del\nM 6   S  1637.8440\n.End\n");
  std::string dir = testing::scratch_dir("deleted_function");
  testing::write_file(dir + "/net.mka", input);
  RunResult first = run_network(dir + "/net.mka", {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(first.exit_code, 0);
  EXPECT_NEAR(first.sigma0_hat, e.s0, 1e-6 * e.s0);

  const double n5 = e.value["P 5 0"], e5 = e.value["P 5 1"], n6 = e.value["P 6 0"], e6 = e.value["P 6 1"];
  const double distance = std::hypot(n6 - n5, e6 - e5);
  const double dn = (n6 - n5) / distance, de = (e6 - e5) / distance;
  const int index[4] = {e.index["P 5 0"], e.index["P 5 1"], e.index["P 6 0"], e.index["P 6 1"]};
  const double f[4] = {-dn, -de, dn, de};
  double q = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) q += f[i] * e.q(index[i], index[j]) * f[j];
  const double d_mm = (1637.8440 - distance) * 1000.0, sigma_mm = e.s0 * std::sqrt(q) * 1000.0;

  // The function listing's line: target, group, value, d, s, T, quantile, mark, outlier group.
  auto deleted_line = [](const std::string& report) {
    const std::size_t listing = report.find(";Funktionen u.(Ausrei");
    if (listing == std::string::npos) return std::vector<std::string>();
    for (const std::string& line : lines_of(report.substr(listing)))
      if (line.find("1637.8440") != std::string::npos) return testing::words_of(line);
    return std::vector<std::string>();
  };
  const std::vector<std::string> w = deleted_line(first.report);
  ASSERT_EQ(w.size(), 9u) << first.report;
  EXPECT_EQ(w[0], "6");
  EXPECT_EQ(w[1], "S");
  EXPECT_NEAR(std::stod(w[3]), d_mm, 0.05 + 1e-3);
  EXPECT_NEAR(std::stod(w[4]), sigma_mm, 0.05 + 1e-3);
  EXPECT_NEAR(std::stod(w[5]), std::fabs(d_mm) / sigma_mm, 0.05 + 1e-3);
  // A 12.9 mm gap against a few millimetres: the check fails.
  EXPECT_GT(std::fabs(d_mm) / sigma_mm, std::stod(w[6]));
  EXPECT_EQ(w[7], "<>");
  // The observation listing still shows it as the user's deletion.
  EXPECT_NE(first.report.find("1637.8440  deleted  by user"), std::string::npos) << first.report;

  // The input form gives it back in a ".delete" block that holds it alone (the next set-up's
  // line stands outside), so the network read again is the same adjustment with the same check.
  EXPECT_NE(first.input_form.find(".delete\nM              6 S    1637.8440 \n.end\nS              6 "),
            std::string::npos)
      << first.input_form;
  testing::write_file(dir + "/again.mka", first.input_form);
  RunResult second = run_network(dir + "/again.mka", {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(second.exit_code, 0);
  EXPECT_NEAR(second.sigma0_hat, first.sigma0_hat, 1e-6 * first.sigma0_hat);
  EXPECT_EQ(deleted_line(second.report), w);
}

// A ".delete" block in the input form holds deleted observations only: the first distance of
// netz2d, deleted after a deleted direction, brings the "Netzmassstab" line, a setting that
// inside the block would end the read-back run (163). Read back, it is netz2d's adjustment
// (numpy s0 of tests/runs/data/netz2d.expected) with both deletions listed.
TEST(DeletedObservations, InputFormKeepsSettingsLinesOutsideTheDeleteBlock) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_INDEPENDENT, "netz2d");
  std::string input = testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka");
  const std::string after = "M 2   H    86.2399\n";
  const std::size_t at = input.find(after);
  ASSERT_NE(at, std::string::npos);
  input.insert(at + after.size(), ".del\nM 6   H    70.0000\nM 6   S  1000.0000\n.End\n");
  std::string dir = testing::scratch_dir("deleted_block");
  testing::write_file(dir + "/net.mka", input);
  RunResult first = run_network(dir + "/net.mka", {});
  ASSERT_EQ(first.exit_code, 0);
  const std::string block = ".end\nNetzmassstab = (default)\n.delete\nM              6 S    1000.0000 \n.end\n";
  EXPECT_NE(first.input_form.find(block), std::string::npos)
      << first.input_form;
  testing::write_file(dir + "/again.mka", first.input_form);
  RunResult second = run_network(dir + "/again.mka", {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(second.exit_code, 0);
  EXPECT_NEAR(second.sigma0_hat, e.s0, 1e-6 * e.s0);
  EXPECT_NE(second.report.find("70.00000 deleted  by user"), std::string::npos) << second.report;
  EXPECT_NE(second.report.find("1000.0000  deleted  by user"), std::string::npos) << second.report;
}

// netz2d with `block` put after the last observation of set-up 5 and `tail` after the end;
// returns the file's path and sets `line` to the input line of the block's second line (its
// first record after ".del").
std::string netz2d_with(const std::string& tag, const std::string& block, const std::string& tail, long& line) {
  std::string input = testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka");
  const std::string after = "M 4   H    85.0752\n";
  const std::size_t at = input.find(after);
  if (at == std::string::npos) return std::string();
  line = static_cast<long>(std::count(input.begin(), input.begin() + static_cast<long>(at + after.size()), '\n')) + 2;
  input.insert(at + after.size(), block);
  input += tail;
  const std::string path = testing::scratch_dir(tag) + "/net.mka";
  testing::write_file(path, input);
  return path;
}

// A surveyor deletes an observation because its point left the network: a distance to a point
// the network does not have, a zenith angle to a point without a height (netz2d holds no
// heights) and a coordinate difference to a missing point. Such an observation cannot be
// computed, so it is listed as the user's deletion with warning 229 naming its line, and the
// run goes on: the adjustment is netz2d's (numpy s0 of tests/runs/data/netz2d.expected), and
// the function listing holds the one real function (dHo of the fixed points 1 and 2, 20 m by
// their coordinates) but no line for the deleted observation.
TEST(DeletedObservations, NamingAPointTheNetworkLacksAreListedWithAWarningAndTheRunGoesOn) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_INDEPENDENT, "netz2d");
  struct Case {
    const char* record;
    const char* listed;  // the value column of the observation listing
  };
  const Case cases[] = {
      {"M 99  S  100.0000", "100.0000  deleted  by user"},
      {"M 6   V   95.0000", "95.00000 deleted  by user"},
      {"dHo 5 99  50.0000", "50.0000  deleted  by user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    long line = 0;
    const std::string path = netz2d_with("deleted_missing", std::string(".del\n") + c.record + "\n.End\n",
                                         ".Funktionen\ndHo 1 2  20.0000\n.End\n", line);
    ASSERT_FALSE(path.empty());
    RunResult r = run_network(path, {"-a", "-i10", "-I,1e-20"});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_NEAR(r.sigma0_hat, e.s0, 1e-6 * e.s0);
    char warning[32];
    std::snprintf(warning, sizeof warning, "W0229 [%4ld]: ", line);
    EXPECT_NE(r.errors.find(warning), std::string::npos) << r.errors;
    EXPECT_NE(r.report.find(c.listed), std::string::npos) << r.report;
    const std::size_t listing = r.report.find(";Funktionen u.(Ausrei");
    ASSERT_NE(listing, std::string::npos) << r.report;
    EXPECT_NE(r.report.find("20.0000", listing), std::string::npos) << r.report;
    EXPECT_EQ(r.report.find(testing::words_of(c.listed)[0], listing), std::string::npos) << r.report;
  }
}

// What the run cannot leave out still ends it: a function and an adjusted observation that
// name a point the network lacks end with 11 (unknown 2D point), as a deleted one did not.
TEST(DeletedObservations, FunctionsAndAdjustedObservationsNamingAMissingPointStillEndTheRun) {
  const std::string network = testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka");
  const std::string after = "M 4   H    85.0752\n";
  ASSERT_NE(network.find(after), std::string::npos);
  std::string adjusted = network, function = network + ".Funktionen\ndHo 5 99  50.0000\n.End\n";
  adjusted.insert(adjusted.find(after) + after.size(), "M 99  S  100.0000\n");
  for (const std::string& input : {adjusted, function}) {
    const std::string path = testing::scratch_dir("missing_point") + "/net.mka";
    testing::write_file(path, input);
    testing::StageRun run = testing::run_stages(path, {"-v", "-a", "-i10"}, [](quavi::Run&) {});
    EXPECT_EQ(run.exit_code, 11) << run.error_file;
    EXPECT_NE(run.error_file.find("E0011"), std::string::npos) << run.error_file;
  }
}

// The two angles that turn the eccentricity vector of eccentric directions ("Hexz") are entered
// and held in gon: the report shows them in gon with their accuracy in mgon, the XML export
// writes them as held, and the input form writes them as held, so it reads back to the same
// adjustment. In "exzentrisch" the angles of EW are given (30 and 15 gon, as read); in
// "exzentrisch_winkel" they are estimated, and their values, their accuracies s0*sqrt(Qxx) and
// s0 are those of tools/independent_eccentric_range.py in the network's .expected file. Printed
// as if they were radians, 30 gon showed as 1909.86, and the input form read back as 1909.86 gon.
TEST(ReportText, EccentricityAnglesInGonAndReadBack) {
  std::string dir = testing::scratch_dir("roundtrip_eccentric");
  for (const char* net : {"exzentrisch", "exzentrisch_winkel"}) {
    const std::string base = std::string(QUAVI_INDEPENDENT) + "/" + net;
    std::map<std::string, double> expected;  // "parameter EW 0", "sigma parameter EW 0", "s0"
    std::ifstream in(base + ".expected");
    ASSERT_TRUE(in) << base;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t last = line.rfind(' ');
      expected[line.substr(0, last)] = std::stod(line.substr(last + 1));
    }
    const bool estimated = expected.count("parameter EW 0") > 0;
    const double given[2] = {30.0, 15.0};

    RunResult first = run_network(base + ".mka", {"-a", "-i10", "-I,1e-20"});
    ASSERT_EQ(first.exit_code, 0) << net;
    EXPECT_NEAR(first.sigma0_hat, expected["s0"], 1e-6 * expected["s0"]) << net;
    std::vector<std::string> lines = lines_of(first.report);
    std::size_t k = 0;
    while (k < lines.size() && lines[k].rfind("      EW [gon] ", 0) != 0) ++k;
    ASSERT_LT(k + 2, lines.size()) << net << "\n" << first.report;
    auto numbers = [](const std::string& line) {
      std::vector<double> v;
      std::istringstream words(line.substr(14));
      for (double x; words >> x;) v.push_back(x);
      return v;
    };
    std::vector<double> values = numbers(lines[k]);
    ASSERT_EQ(values.size(), 2u) << lines[k];
    EXPECT_EQ(lines[k + 1].substr(0, 14), "    +/- [mgon]");
    std::vector<double> sigmas = numbers(lines[k + 1]);
    ASSERT_EQ(sigmas.size(), estimated ? 2u : 0u) << lines[k + 1];
    for (int c = 0; c < 2; ++c) {
      const std::string name = "parameter EW " + std::to_string(c);
      // Six decimals of gon printed; the two adjustments agree far closer.
      EXPECT_NEAR(values[c], estimated ? expected[name] : given[c], 1e-6) << net << " value " << c;
      if (estimated) {
        EXPECT_NEAR(sigmas[c], expected["sigma " + name] * 1000.0, 0.01) << net << " mgon " << c;
      }
    }
    // They are no rotation of a camera: no azimuth/tilt/swing is derived from them.
    EXPECT_EQ(first.report.find("; Azi/Tilt/Swing"), std::string::npos) << net;

    std::string path = dir + "/" + net + "_adjusted.mka";
    testing::write_file(path, first.input_form);
    RunResult second = run_network(path, {"-a", "-i10", "-I,1e-20"});
    ASSERT_EQ(second.exit_code, 0) << net;
    EXPECT_NEAR(second.sigma0_hat, first.sigma0_hat, 1e-9 * first.sigma0_hat) << net;
    EXPECT_NE(second.report.find(lines[k] + "\n" + lines[k + 1] + "\n"), std::string::npos) << net << "\n"
                                                                                            << second.report;
    auto a = printed_points(first.report, ";Punktnummer         Hoch/X");
    auto b = printed_points(second.report, ";Punktnummer         Hoch/X");
    ASSERT_EQ(b.size(), a.size()) << net;
    for (const auto& [name, p] : a)
      for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(fixed4(b[name].value[c]), fixed4(p.value[c])) << net << " " << name;
        EXPECT_EQ(b[name].sd[c], p.sd[c]) << net << " " << name;
      }

    const std::string xml_path = dir + "/" + net + ".xml";
    testing::MainRun exported = testing::run_main_with_error_file(
        {"quavi", base + ".mka", "-v", "-a", "-i10", "-I,1e-20", "-o" + dir + "/" + net + ".erg", "-X" + xml_path},
        dir + "/" + net + ".err");
    ASSERT_EQ(exported.exit_code, 0) << exported.errors;
    const std::string xml = testing::read_file(xml_path);
    const std::size_t at = xml.find("<Parameter Name=\"EW\" type=\"eccentricity\" ");
    ASSERT_NE(at, std::string::npos) << xml;
    auto attribute = [&](const std::string& key) {
      const std::size_t from = xml.find(" " + key + "=\"", at);
      return from == std::string::npos ? -1e9 : std::stod(xml.substr(from + key.size() + 3));
    };
    for (int c = 0; c < 2; ++c) {
      const std::string name = "parameter EW " + std::to_string(c), key = c == 0 ? "a" : "b";
      EXPECT_NEAR(attribute(key), estimated ? expected[name] : given[c], 1e-6) << net << " XML " << key;
      if (estimated) {
        EXPECT_NEAR(attribute("s" + key), expected["sigma " + name], 1e-5) << net << " XML s" << key;
      }
    }
  }
}

TEST(ReportText, UnadjustedRunListsTheNetworkAsRead) {
  RunResult r = run_network(std::string(QUAVI_EXAMPLES) + "/netz2d.mka", {});
  ASSERT_EQ(r.exit_code, 0);
  const std::string& f = r.input_form;
  EXPECT_NE(f.find("P            3 11  5600.310000  2449.780000 \n"), std::string::npos) << f;
  EXPECT_NE(f.find("P            1 00  5000.000000  2000.000000 \n"), std::string::npos);
  EXPECT_NE(f.find("s S 0.002000 0.000002\n"), std::string::npos);
  // A blank always stands between the group and the value, however wide the value.
  EXPECT_NE(f.find("S              6 1     0.00000   0.00000 \nM              2 H     366.27630\n"),
            std::string::npos);
  // No result columns and no comments besides the run header.
  std::vector<std::string> lines = lines_of(f);
  for (std::size_t k = 4; k < lines.size(); ++k) EXPECT_NE(lines[k].rfind(";", 0), 0u) << lines[k];
}

// netz2d.mka with a distance that needs more digits than its column (900.22543219 in
// "%12.4lf ") and a group accuracy below the six decimals of "%lf" (b = 1.5e-06 m/m).
std::string wide_and_fine_network(const std::string& dir) {
  std::string text = testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka");
  auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("s S 0.002 0.000002", "s S 0.001 1.5e-06");
  replace("M 2   S   900.2254", "M 2   S   900.22543219");
  const std::string path = dir + "/wide_and_fine.mka";
  testing::write_file(path, text);
  return path;
}

// The input form written without -a is the network as read: adjusted, it must give what the
// network itself gives. A value wider than its column ran into the group name ("S900.22543219",
// unreadable: 51) and the accuracy 1.5e-06 came back as 0.000002.
TEST(ReportText, InputFormKeepsWideValuesApartAndAccuraciesWhole) {
  const std::string dir = testing::scratch_dir("wide_and_fine");
  const std::string path = wide_and_fine_network(dir);
  const std::vector<std::string> adjust = {"-a", "-i10", "-I,1e-20"};
  RunResult original = run_network(path, adjust);
  ASSERT_EQ(original.exit_code, 0);
  RunResult as_read = run_network(path, {});
  ASSERT_EQ(as_read.exit_code, 0);
  EXPECT_NE(as_read.input_form.find("\nM              2 S 900.22543219 \n"), std::string::npos)
      << as_read.input_form;
  EXPECT_NE(as_read.input_form.find("\ns S 0.001000 0.0000015\n"), std::string::npos) << as_read.input_form;
  const std::string again_path = dir + "/input_form.mka";
  testing::write_file(again_path, as_read.input_form);
  RunResult again = run_network(again_path, adjust);
  ASSERT_EQ(again.exit_code, 0);
  EXPECT_NEAR(again.sigma0_hat, original.sigma0_hat, 1e-9 * original.sigma0_hat);
}

// What the records of a measurement line and of axis errors need to read back: the foot point
// each abscissa and ordinate is measured to (a setting, written where it changes, in both
// forms), and the two axis-error sets a difference observes. A second-face direction comes back
// as observed, not as its turn by 200 gon wrapped at a full circle a hair below 400 gon
// (2.64536 was written 2.64536000001).
TEST(ReportText, InputFormNamesFootPointsAndAxisErrorSets) {
  RunResult line = run_network(std::string(QUAVI_EXAMPLES) + "/messlinie.mka", {});
  ASSERT_EQ(line.exit_code, 0);
  EXPECT_NE(line.input_form.find("Fusspunkt = F1\nAbszisse         25.0000 \n"), std::string::npos)
      << line.input_form;
  EXPECT_NE(line.input_form.find("Fusspunkt = F2\nAbszisse         60.0000 \n"), std::string::npos)
      << line.input_form;
  EXPECT_NE(line.report.find("\nFusspunkt      = F1"), std::string::npos) << line.report;
  EXPECT_NE(line.report.find("\nFusspunkt      = F2"), std::string::npos) << line.report;

  RunResult axes = run_network(std::string(QUAVI_EXAMPLES) + "/kalibrierung.mka", {});
  ASSERT_EQ(axes.exit_code, 0);
  const std::string& f = axes.input_form;
  EXPECT_NE(f.find("\ndCollimationAxisError AXI AXII     0.000000 \n"), std::string::npos) << f;
  EXPECT_NE(f.find("\ndTrunnionAxisError AXI AXII     0.000000 \n"), std::string::npos) << f;
  EXPECT_NE(f.find("\nM             Z4 H2       2.64536\n"), std::string::npos) << f;
}

// The input form's values: the type's format where it reads back, more decimals where not.
TEST(ReportServices, ReadBackText) {
  EXPECT_EQ(read_back_text("%12.4lf ", 64.3475), "     64.3475 ");
  EXPECT_EQ(read_back_text("%12.4lf ", 64.34748), "    64.34748 ");
  EXPECT_EQ(read_back_text("%13.5lf", -0.0000123), "   -0.0000123");
  // 100 gon through radians and back is 100 within rounding: four decimals are enough.
  const double rho = 3.14159265358979323846 / 200.0;
  EXPECT_EQ(read_back_text("%12.4lf ", (100.0 * rho) / rho), "    100.0000 ");
  // A value no decimal text of at most 12 decimals reaches stops at 12.
  EXPECT_EQ(read_back_text("%8.2lf", 1.0 / 3.0), "0.333333333333");
}

// Values held as written come back to the last bit; accuracies to 1e-12 of themselves however
// small. 0.1 + 0.2 is the double just above 0.3, which 17 digits tell apart.
TEST(ReportServices, ExactAndAccuracyText) {
  EXPECT_EQ(exact_text("%12.4lf ", 900.22543219), "900.22543219 ");
  EXPECT_EQ(exact_text("%12.4lf ", 900.2254), "    900.2254 ");
  EXPECT_EQ(exact_text("%.6lf", 0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(exact_text("%12.4le ", 1.23456789e-5), "1.23456789e-05 ");
  EXPECT_EQ(accuracy_text("%lf", 1.5e-06), "0.0000015");
  EXPECT_EQ(accuracy_text("%lf", 0.002), "0.002000");
  // Far below the decimals a fixed-point text can hold, the exponent form.
  EXPECT_EQ(accuracy_text("%lf", 2.5e-25), "2.5e-25");
  // The largest values are written whole: 309 digits before the point.
  EXPECT_EQ(std::strtod(exact_text("%12.6lf ", 1.7976931348623157e308).c_str(), nullptr),
            1.7976931348623157e308);
}

TEST(ReportServices, FixMaskAndQuantile) {
  const int indices[3] = {4, -1, 0};
  EXPECT_EQ(fix_mask(3, indices), "101");
  EXPECT_EQ(fix_mask(0, indices), "");
  // One-sided 5 % quantiles of Student's t (tables: 1.729 for 19, 2.015 for 5 degrees of
  // freedom).
  EXPECT_NEAR(test_quantile(19, 0.05), 1.729, 0.001);
  EXPECT_NEAR(test_quantile(5, 0.05), 2.015, 0.001);
  EXPECT_EQ(test_quantile(0, 0.05), 1e6);
  EXPECT_EQ(test_quantile(-2, 0.05), 1e6);
}

}  // namespace
}  // namespace quavi
