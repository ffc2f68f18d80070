// The list files of a run against the run's own report and against the independent adjustment
// (tools/independent_adjustment.py, stored in data/netz3d.expected): the 3D example network is
// adjusted to convergence with a Multi and a group residual list, a correlation list and the
// coordinate list of -o's second item. Every number a list repeats from the report must be the
// report's (to the decimals the two print), and the covariances, standard deviations,
// correlations and ellipsoid axes must be those of s0²·Qxx of the independent computation.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/files.h"
#include "support/grid_network.h"
#include "support/in_process_run.h"
#include "support/independent_results.h"
#include "support/text.h"

namespace quavi {
namespace {

using Words = std::vector<std::string>;

using testing::lines_of;
using testing::words_of;

double number(const std::string& word) { return std::stod(word); }

// The tables of the report the lists repeat.
struct ReportTables {
  std::map<std::string, Words> points;   // name -> Hoch, Rechts, sx, sy, ... (after the name)
  std::map<std::string, Words> heights;  // name -> Hoehe, Undulation, sH, ...
  std::map<std::string, Words> setups;   // station name -> orientation, i, s(ori) [mgon], ...
  struct Observation {
    std::string station, target, type;
    double value, v;
  };
  std::vector<Observation> observations;
};

// The rows under a table's column line up to the next comment line.
std::vector<Words> rows_after(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<Words> rows;
  auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  if (at == lines.end()) return rows;
  for (++at; at != lines.end() && !at->empty() && (*at)[0] != ';'; ++at) rows.push_back(words_of(*at));
  return rows;
}

ReportTables parse_report(const std::string& report) {
  ReportTables r;
  const std::vector<std::string> lines = lines_of(report);
  for (Words& w : rows_after(lines, ";Punktnummer         Hoch/X"))
    r.points[w[0]] = Words(w.begin() + 1, w.end());
  for (Words& w : rows_after(lines, ";Punktnummer          Hoehe"))
    r.heights[w[0]] = Words(w.begin() + 1, w.end());
  std::string station, target;
  bool in_observations = false;
  for (const std::string& line : lines) {
    if (line.rfind(";Beobachtungen", 0) == 0) in_observations = true;
    if (line.rfind(";Funktionen", 0) == 0) in_observations = false;
    if (!in_observations) continue;
    Words w = words_of(line);
    if (w.size() >= 4 && w[0] == ";Standpunkt") {
      station = w[1];
      r.setups[station] = Words(w.begin() + 2, w.end());
      continue;
    }
    if (w.size() >= 3 && (w[1] == "H" || w[1] == "V" || w[1] == "D")) {
      target = w[0];
      w.erase(w.begin());
    }
    if (w.size() >= 3 && (w[0] == "H" || w[0] == "V" || w[0] == "D"))
      r.observations.push_back({station, target, w[0], number(w[1]), number(w[2])});
  }
  return r;
}

// The eigenvalues of a symmetric 3 × 3 matrix by the trigonometric solution of its
// characteristic polynomial (Smith, Comm. ACM 4(4), 1961), descending: a different road than
// the program's singular value decomposition.
std::array<double, 3> eigenvalues(const double (&m)[3][3]) {
  const double p1 = m[0][1] * m[0][1] + m[0][2] * m[0][2] + m[1][2] * m[1][2];
  const double q = (m[0][0] + m[1][1] + m[2][2]) / 3.0;
  const double p2 = std::pow(m[0][0] - q, 2) + std::pow(m[1][1] - q, 2) + std::pow(m[2][2] - q, 2) + 2.0 * p1;
  const double p = std::sqrt(p2 / 6.0);
  if (p == 0.0) return {m[0][0], m[1][1], m[2][2]};
  double b[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b[i][j] = (m[i][j] - (i == j ? q : 0.0)) / p;
  const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) - b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                     b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
  const double phi = std::acos(std::clamp(det / 2.0, -1.0, 1.0)) / 3.0;
  const double e1 = q + 2.0 * p * std::cos(phi), e3 = q + 2.0 * p * std::cos(phi + 2.0 * M_PI / 3.0);
  return {e1, 3.0 * q - e1 - e3, e3};
}

// The direction of the eigenvector of eigenvalue `lambda` as the largest cross product of two
// rows of (m - lambda·I), in Hz (from north, folded into [0, 200]) and V (from the zenith) for
// the component order (Rechtswert, Hochwert, height).
std::pair<double, double> axis_direction(const double (&m)[3][3], double lambda) {
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[i][j] - (i == j ? lambda : 0.0);
  double best[3] = {0, 0, 0}, best_norm = -1.0;
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      const double c[3] = {r[a][1] * r[b][2] - r[a][2] * r[b][1], r[a][2] * r[b][0] - r[a][0] * r[b][2],
                           r[a][0] * r[b][1] - r[a][1] * r[b][0]};
      const double n = std::hypot(c[0], c[1], c[2]);
      if (n > best_norm) {
        best_norm = n;
        std::copy(c, c + 3, best);
      }
    }
  double hz = std::atan2(best[0], best[1]) * 200.0 / M_PI;
  if (hz < 0.0) hz += 400.0;
  if (hz > 200.0) hz -= 200.0;
  const double v = std::atan2(std::hypot(best[0], best[1]), best[2]) * 200.0 / M_PI;
  return {hz, v};
}

class ListFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(testing::scratch_dir("list_files"));
    const std::string& dir = *dir_;
    std::string input = testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz3d.mka");
    input += ".Residuen Output=" + dir + "/multi.out Select=Multi\n";
    input += ".Residuen Output=" + dir + "/d.out Select=D Mode=Good\n";
    input += ".Korrelation\nOutput = " + dir + "/korr.out\nSelect = P(3) H[4) S(1) P(1)\nSelect = K(3) x\n.End\n";
    testing::write_file(dir + "/net.mka", input);
    const testing::MainRun run = testing::run_main_with_error_file(
        {"quavi", dir + "/net.mka", "-v", "-a", "-i10", "-I,1e-20", "-o" + dir + "/out.erg," + dir + "/qxx.txt"},
        dir + "/quavi.err");
    exit_code_ = run.exit_code;
    errors_ = new std::string(run.errors);
    report_ = new ReportTables(parse_report(testing::read_file(dir + "/out.erg")));
    expected_ = new testing::IndependentResults(testing::read_independent_results(QUAVI_EXPECTED, "netz3d"));
  }
  static std::string list(const char* name) { return testing::read_file(*dir_ + "/" + name); }

  static inline std::string* dir_ = nullptr;
  static inline std::string* errors_ = nullptr;
  static inline int exit_code_ = -1;
  static inline ReportTables* report_ = nullptr;
  static inline testing::IndependentResults* expected_ = nullptr;
};

// s0²·q of the independent computation for two unknowns given as "P 3 1" keys; 0 for a
// component that is no unknown.
double covariance(const testing::IndependentResults& e, const std::string& a, const std::string& b) {
  auto i = e.index.find(a), j = e.index.find(b);
  if (i == e.index.end() || j == e.index.end()) return 0.0;
  return e.s0 * e.s0 * e.q(i->second, j->second);
}

TEST_F(ListFiles, RunEndsNormallyAndNamesEveryList) {
  ASSERT_EQ(exit_code_, 0) << *errors_;
  // The network has no 3D point 3: the reference is named and skipped.
  const std::size_t warning = errors_->find("W0217");
  ASSERT_NE(warning, std::string::npos) << *errors_;
  EXPECT_NE(errors_->find("K(3)", warning), std::string::npos) << *errors_;
}

TEST_F(ListFiles, CoordinateListRepeatsTheReportAndTheIndependentCovariances) {
  ASSERT_EQ(exit_code_, 0) << *errors_;
  const std::vector<std::string> lines = lines_of(list("qxx.txt"));
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "/*");
  const testing::IndependentResults& e = *expected_;
  int points = 0, records = 0, correlation_rows = 0;
  std::vector<std::string> row_names;  // "3 y" per covariance row, in order
  bool in_table = true;
  const std::size_t header =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("PktNr ", 0) == 0; }) -
      lines.begin();
  ASSERT_EQ(header, 5u) << "the run line takes four lines";
  for (std::size_t k = header + 1; k < lines.size(); ++k) {
    const Words w = words_of(lines[k]);
    if (lines[k] == "*/") {
      in_table = false;
      continue;
    }
    if (w.empty()) continue;
    if (in_table) {
      // name, type, Rechts, Hoch, Hoehe, three axes (length mm, Hz, V), six covariances.
      ASSERT_EQ(w.size(), 20u) << lines[k];
      ++points;
      const std::string& name = w[0];
      const Words& rp = report_->points.at(name);
      EXPECT_EQ(w[3], rp[0]) << "Hoch of " << name;
      EXPECT_EQ(w[2], rp[1]) << "Rechts of " << name;
      EXPECT_NEAR(number(w[4]), number(report_->heights.at(name)[0]), 0.5e-4) << "height of " << name;
      // Sigma in the order Rechtswert, Hochwert, height.
      const std::string key[3] = {"P " + name + " 1", "P " + name + " 0", "H " + name + " 0"};
      double sigma[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) sigma[i][j] = covariance(e, key[i], key[j]);
      const int order[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
      for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(number(w[14 + c]), sigma[order[c][0]][order[c][1]],
                    1e-6 * std::fabs(sigma[order[c][0]][order[c][1]]) + 1e-13)
            << "covariance " << c << " of " << name;
      if (rp.size() >= 9) {
        // The report's sx, sy [mm] are the roots of the diagonal.
        EXPECT_NEAR(std::sqrt(number(w[15])) * 1000.0, number(rp[2]), 0.05 + 1e-6) << "sx of " << name;
        EXPECT_NEAR(std::sqrt(number(w[14])) * 1000.0, number(rp[3]), 0.05 + 1e-6) << "sy of " << name;
        EXPECT_NEAR(std::sqrt(number(w[16])) * 1000.0, number(report_->heights.at(name)[2]), 0.05 + 1e-6)
            << "sH of " << name;
      }
      const std::array<double, 3> lambda = eigenvalues(sigma);
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(number(w[5 + 3 * a]), std::sqrt(std::max(lambda[a], 0.0)) * 1000.0, 0.005 + 1e-6)
            << "axis " << a << " of " << name;
      if (lambda[0] > 2.0 * lambda[1]) {
        // The largest axis is well apart from the others: its direction is determined.
        const auto [hz, v] = axis_direction(sigma, lambda[0]);
        EXPECT_NEAR(number(w[6]), hz, 0.0002) << "Hz of A of " << name;
        EXPECT_NEAR(std::min(std::fabs(number(w[7]) - v), std::fabs(number(w[7]) - (200.0 - v))), 0.0, 0.0002)
            << "V of A of " << name;
      }
      continue;
    }
    if (w[0] == "P" || w[0] == "H") {
      ++records;
      const std::string& name = w[1];
      if (w[0] == "P") {
        const bool estimated = report_->points.at(name).size() >= 9;
        EXPECT_EQ(w[2], estimated ? "11" : "00") << lines[k];
        for (int c = 0; c < 2 && estimated; ++c) {
          EXPECT_NEAR(number(w[3 + c]), e.value.at("P " + name + " " + std::to_string(c)), 1e-5) << lines[k];
        }
      } else if (w[2] == "10") {
        EXPECT_NEAR(number(w[3]), e.value.at("H " + name + " 0"), 1e-5) << lines[k];
      }
      continue;
    }
    // The covariance list: name, label, standard deviation, correlations with the rows so far.
    ++correlation_rows;
    row_names.push_back(w[0] + " " + w[1]);
    ASSERT_EQ(w.size(), 3 + row_names.size()) << lines[k];
    auto key = [](const std::string& row) {
      const Words parts = words_of(row);
      return (parts[1] == "z" ? "H " : "P ") + parts[0] + (parts[1] == "y" ? " 1" : " 0");
    };
    const std::string mine = key(row_names.back());
    EXPECT_NEAR(number(w[2]), std::sqrt(covariance(e, mine, mine)), 1e-6 * std::sqrt(covariance(e, mine, mine)))
        << lines[k];
    for (std::size_t j = 0; j < row_names.size(); ++j) {
      const std::string other = key(row_names[j]);
      const double expected =
          100.0 * covariance(e, mine, other) / std::sqrt(covariance(e, mine, mine) * covariance(e, other, other));
      const double printed = number(w[3 + j]);
      EXPECT_LE(std::fabs(printed), 100.0);
      EXPECT_NEAR(printed, expected, 0.05 + 1e-6) << lines[k] << " column " << j;
    }
    EXPECT_EQ(w.back(), "100.0") << lines[k];
  }
  EXPECT_EQ(points, 6);
  EXPECT_EQ(records, 12);
  EXPECT_EQ(correlation_rows, 12) << "four new points with three coordinates each";
}

TEST_F(ListFiles, MultiListRepeatsEveryDirectionZenithAngleAndDistanceOfTheReport) {
  ASSERT_EQ(exit_code_, 0) << *errors_;
  const std::vector<std::string> lines = lines_of(list("multi.out"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "; Standpunkt Zielpunkt Richtung[gon] v[mgon] Zenit[gon] v[mgon] Strecke[m] v[mm]");
  const std::vector<ReportTables::Observation>& obs = report_->observations;
  ASSERT_EQ(obs.size(), 66u);
  ASSERT_EQ(lines.size(), 1u + 22u);
  for (std::size_t k = 0; k < 22; ++k) {
    const Words w = words_of(lines[k + 1]);
    ASSERT_EQ(w.size(), 8u) << lines[k + 1];
    for (int t = 0; t < 3; ++t) {
      const ReportTables::Observation& o = obs[3 * k + t];
      EXPECT_EQ(o.type, std::string(1, "HVD"[t]));
      EXPECT_EQ(w[0], o.station);
      EXPECT_EQ(w[1], o.target);
      EXPECT_NEAR(number(w[2 + 2 * t]), o.value, 0.5e-5 + 1e-9) << lines[k + 1];
      EXPECT_NEAR(number(w[3 + 2 * t]), o.v, 0.05 + 1e-6) << lines[k + 1];
      // The independent residual v = computed - observed in gon or m.
      EXPECT_NEAR(number(w[3 + 2 * t]), expected_->residual[3 * k + t] * 1000.0, 1e-5) << lines[k + 1];
    }
  }
}

TEST_F(ListFiles, GroupListRepeatsTheDistancesOfTheReport) {
  ASSERT_EQ(exit_code_, 0) << *errors_;
  const std::vector<std::string> lines = lines_of(list("d.out"));
  std::vector<ReportTables::Observation> distances;
  for (const auto& o : report_->observations)
    if (o.type == "D") distances.push_back(o);
  ASSERT_EQ(lines.size(), distances.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const Words w = words_of(lines[k]);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(number(w[0]), distances[k].value);
    EXPECT_NEAR(number(w[1]), distances[k].v, 0.05 + 1e-6);
  }
}

TEST_F(ListFiles, CorrelationListRepeatsTheReportAndTheIndependentCorrelations) {
  ASSERT_EQ(exit_code_, 0) << *errors_;
  const std::vector<std::string> lines = lines_of(list("korr.out"));
  // Run line (four lines), title, object row, label row, four entries: P(3) ho and re, H[4)
  // hoe, S(1) ori; P(1) is fixed and lists nothing.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[4], "; ausgeglichene Unbekannte und Korrelationen");
  EXPECT_EQ(words_of(lines[5]), (Words{";", "P(3)", "H[4)", "S(1)"}));
  EXPECT_EQ(lines[5].find("P(3)"), 52u);
  EXPECT_EQ(lines[5].find("H[4)"), 68u) << "P(3) once, above the first of its two columns";
  EXPECT_EQ(words_of(lines[6]), (Words{";", "[m][gon]", "+/-", "@", "ho", "re", "hoe", "ori"}));
  const std::string keys[4] = {"P 3 0", "P 3 1", "H 4 0", "S 1 0"};
  const testing::IndependentResults& e = *expected_;
  const Words& p3 = report_->points.at("3");
  const Words& h4 = report_->heights.at("4");
  const Words& s1 = report_->setups.at("1");
  // value, s [mm or mgon], change [mm] as the report prints them.
  const double report_values[4][3] = {{number(p3[0]), number(p3[2]), number(p3[p3.size() - 2])},
                                      {number(p3[1]), number(p3[3]), number(p3[p3.size() - 1])},
                                      {number(h4[0]), number(h4[2]), number(h4[h4.size() - 1])},
                                      {number(s1[0]), number(s1[2]), 0.0}};
  for (int i = 0; i < 4; ++i) {
    const Words w = words_of(lines[7 + i]);
    ASSERT_EQ(w.size(), 5u + 4u) << lines[7 + i];
    EXPECT_NEAR(number(w[2]), report_values[i][0], 0.5e-4 + 1e-9) << lines[7 + i];
    EXPECT_NEAR(number(w[3]), report_values[i][1], 0.05 + 1e-6) << lines[7 + i];
    if (i < 3) {
      EXPECT_NEAR(number(w[4]), report_values[i][2], 0.05 + 1e-6) << lines[7 + i];
    }
    EXPECT_NEAR(number(w[2]), e.value.at(keys[i]), 0.5e-4 + 1e-5) << lines[7 + i];
    for (int j = 0; j < 4; ++j) {
      const std::string& cell = w[5 + j];
      if (j < i) {
        EXPECT_EQ(cell, ".");
        continue;
      }
      const int a = e.index.at(keys[i]), b = e.index.at(keys[j]);
      const double expected = 100.0 * e.q(a, b) / std::sqrt(e.q(a, a) * e.q(b, b));
      EXPECT_NEAR(number(cell), expected, 0.005 + 1e-6) << lines[7 + i] << " column " << j;
      if (j == i) {
        EXPECT_EQ(cell, "100.00");
      }
    }
  }
  // The same pair in the coordinate list, where it stands below the diagonal: the two agree.
  const std::vector<std::string> qxx = lines_of(list("qxx.txt"));
  auto row = std::find_if(qxx.begin(), qxx.end(), [](const std::string& l) { return l.rfind("3                x ", 0) == 0; });
  ASSERT_NE(row, qxx.end());
  EXPECT_NEAR(number(words_of(*row)[3]), number(words_of(lines[7])[6]), 0.05 + 0.005 + 1e-9);
}

// The coordinate list read back as input (with one observation, since a network needs one):
// its table is a comment block, its "P" and "H" records give every point with its fix mask
// and adjusted value, and its covariance rows are lines the reader skips with warning 168.
TEST_F(ListFiles, CoordinateListReadsBackAsInput) {
  ASSERT_EQ(exit_code_, 0) << *errors_;
  const std::string& dir = *dir_;
  const std::string list_text = list("qxx.txt");
  testing::write_file(dir + "/back.mka", list_text + ".Beobachtungen\nHo 3 5600.0\n.End\n");
  const testing::MainRun run =
      testing::run_main_with_error_file({"quavi", dir + "/back.mka", "-v", "-o" + dir + "/back.erg"}, dir + "/back.err");
  const std::string& errors = run.errors;
  ASSERT_EQ(run.exit_code, 0) << errors;
  std::size_t skipped = 0;
  for (std::size_t at = errors.find("W0168"); at != std::string::npos; at = errors.find("W0168", at + 1)) ++skipped;
  EXPECT_EQ(skipped, 12u) << errors;
  // The report in input form lists the records as read: name, mask and values as written.
  std::map<std::string, Words> written, read_back;
  for (const std::string& line : lines_of(list_text)) {
    const Words w = words_of(line);
    if (w.size() >= 4 && (w[0] == "P" || w[0] == "H")) written[w[0] + " " + w[1]] = w;
  }
  for (const std::string& line : lines_of(testing::read_file(dir + "/back.erg"))) {
    Words w = words_of(line);
    if (w.size() >= 4 && (w[0] == "P" || w[0] == "H")) {
      if (w[0] == "H") w.resize(4);  // without the undulation
      read_back[w[0] + " " + w[1]] = w;
    }
  }
  ASSERT_EQ(written.size(), 12u);
  for (const auto& [key, w] : written) {
    ASSERT_TRUE(read_back.count(key)) << key;
    const Words& r = read_back.at(key);
    ASSERT_EQ(r.size(), w.size()) << key;
    // A height's mask has a second, always fixed digit the report does not repeat.
    EXPECT_EQ(r[2], w[0] == "H" ? w[2].substr(0, 1) : w[2]) << key;
    for (std::size_t k = 3; k < w.size(); ++k) EXPECT_EQ(r[k], w[k]) << key;
  }
}

// A generated network of 2,000 points (a jittered 100 m grid, 50 × 40, each point a set-up with
// directions and distances to its up to eight neighbours, two fixed corners): 6,000 unknowns,
// whose dense Qxx alone would take 6000·6001/2·8 bytes = 144 MB. The run writes the coordinate
// list (all 4,000 coordinates with every correlation) and a correlation list of three distant
// points; it must take them from the sparse factor, which the memory the whole run takes shows:
// less than half of that dense matrix.
std::string generated_network(const std::string& dir) {
  return testing::grid_network(50, 40, 2000, true) + ".Korrelation\nOutput = " + dir +
         "/korr.out\nSelect = P(2) P(1000) P(1999)\n.End\n";
}

TEST(ListFilesOfALargeNetwork, ComeFromTheSparseFactorWithoutADenseInverse) {
  const std::string dir = testing::scratch_dir("list_files_large");
  testing::write_file(dir + "/big.mka", generated_network(dir));
  const std::string command = "cd '" + dir + "' && env QUAVIERR=quavi.err '" + QUAVI_EXE +
                              "' big.mka -a -v -oout.erg,qxx.txt </dev/null >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  struct rusage usage;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::read_file(dir + "/quavi.err");
  const double dense_qxx_kib = 6000.0 * 6001.0 / 2.0 * 8.0 / 1024.0;
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(static_cast<double>(usage.ru_maxrss), 0.5 * dense_qxx_kib) << "KiB the run took at most";
#else
  // The address sanitizer's shadow memory and quarantine make the child's peak many times what
  // the program itself holds; the normal build measures it.
  (void)dense_qxx_kib;
#endif

  // The covariance list: one row per coordinate unknown (1,998 new points), each with one
  // correlation per row so far, 100.0 last, all within ±100.
  const std::vector<std::string> lines = lines_of(testing::read_file(dir + "/qxx.txt"));
  std::map<std::string, std::size_t> row_of;  // "1000 x" -> index among the covariance rows
  std::vector<Words> rows;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == ' ' || line[0] == ';' || line[0] == '/' || line[0] == '*' ||
        line.rfind("P ", 0) == 0 || line.rfind("H ", 0) == 0 || line.rfind("PktNr", 0) == 0)
      continue;
    Words w = words_of(line);
    if (w.size() < 4 || (w[1] != "x" && w[1] != "y")) continue;  // a point line of the table
    if (w.size() == 20 && w[1].size() == 3) continue;
    row_of[w[0] + " " + w[1]] = rows.size();
    rows.push_back(std::move(w));
  }
  ASSERT_EQ(rows.size(), 3996u);
  for (std::size_t i = 0; i < rows.size(); i += 97) {
    ASSERT_EQ(rows[i].size(), 3 + i + 1) << "row " << i;
    EXPECT_EQ(rows[i].back(), "100.0");
    for (std::size_t j = 3; j < rows[i].size(); ++j) EXPECT_LE(std::fabs(number(rows[i][j])), 100.0);
  }
  // The correlation list reads each pair from the other column than the coordinate list: the
  // two must agree (the matrix is symmetric) to the rounding of the coarser one.
  const std::vector<std::string> korr = lines_of(testing::read_file(dir + "/korr.out"));
  ASSERT_EQ(korr.size(), 7u + 6u);
  const std::string names[6] = {"2 x", "2 y", "1000 x", "1000 y", "1999 x", "1999 y"};
  for (int i = 0; i < 6; ++i) {
    const Words w = words_of(korr[7 + i]);
    ASSERT_EQ(w.size(), 5u + 6u);
    for (int j = i; j < 6; ++j) {
      const std::size_t a = row_of.at(names[i]), b = row_of.at(names[j]);
      const Words& later = rows[std::max(a, b)];
      const double in_coordinate_list = number(later[3 + std::min(a, b)]);
      EXPECT_NEAR(number(w[5 + j]), in_coordinate_list, 0.05 + 0.005 + 1e-9) << names[i] << " with " << names[j];
    }
  }
}

}  // namespace
}  // namespace quavi
