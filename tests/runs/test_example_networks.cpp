// The bundled example networks adjusted by the program and compared with an independent
// computation: tools/independent_adjustment.py reads the same input files, forms the
// observation equations from their textbook definitions with numerically differentiated
// Jacobians and solves them with numpy (bordered normal equations for datum and conditions).
// Its results are committed under data/ with the command that made them in their first line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "support/python_tool.h"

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
  std::vector<double> residual;    // by observation row
  std::vector<double> redundancy_number;  // by observation row
  std::vector<double> normalized_residual;  // by observation row, -1 where undefined
};

template <class Record, class Each>
void each_record(KeyedTable<Record>& table, Each&& each) {
  table_for_each(table, [&] { each(table.record); });
}

void collect_unknowns(NetworkTables& t, Adjusted& a) {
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
Adjusted adjust_example(const std::string& path, std::vector<std::string> options) {
  Adjusted a;
  options.insert(options.begin(), "-v");
  testing::StageRun run = testing::run_stages(path, options, [&](quavi::Run& current) {
    collect_unknowns(current.tables, a);
    each_record(current.tables.MWERT, [&](const ObservationRecord& r) {
      if (r.inactive || r.eliminated != 0) return;
      a.residual.push_back(r.residual);
      a.redundancy_number.push_back(r.redundancy);
      a.normalized_residual.push_back(r.normalized_residual);
    });
    a.sigma0_hat = current.engine.sigma0_hat;
    a.sigma_scale = current.engine.sigma_scale;
    a.redundancy = current.engine.redundancy;
    SPARSE& q = current.matrices.qxx;
    a.qxx.assign(static_cast<std::size_t>(q.rows), std::vector<double>(static_cast<std::size_t>(q.cols)));
    for (int i = 0; i < q.rows; ++i)
      for (int j = 0; j < q.cols; ++j) a.qxx[i][j] = q.s_get(q, i, j) * q.scale;
  });
  a.exit_code = run.exit_code;
  if (a.exit_code != 0) ADD_FAILURE() << run.error_file;
  return a;
}

struct ExampleCase {
  const char* file;  // in examples/, or in tests/runs/data/ when it starts with "data/"
  const char* expected;
  std::vector<std::string> options;
  // Run on a copy whose new points, new heights and orientations are all 0, so that the
  // approximate values (-n) alone bring the adjustment to the same network.
  bool zeroed = false;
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
    // Conditions on coordinate differences of two points and on one point's coordinate; set-up
    // orientations observed by their points ("b:S:ori 3"), set-ups numbered apart from points.
    {"data/bedingung_koordinaten.mka", "bedingung_koordinaten", {"-a", "-i10", "-I,1e-20"}},
    {"data/orientierung_beobachtet.mka", "orientierung_beobachtet", {"-a", "-i10", "-I,1e-20"}},
    // The sparse solvers of the iterations reach the same network.
    {"netz2d.mka", "netz2d", {"-a,ldl", "-i10", "-I,1e-20"}},
    {"netz2d.mka", "netz2d", {"-a,cg", "-i10", "-I,1e-20"}},
    {"netz3d.mka", "netz3d", {"-a,ldl", "-i10", "-I,1e-20"}},
    {"netz2d_frei.mka", "netz2d_frei", {"-a,ldl", "-i10", "-I,1e-20", "-f"}},
    // Every table that may go to disk on disk: the same network.
    {"netz3d.mka", "netz3d", {"-C1", "-a", "-i10", "-I,1e-20"}},
    // With the default bound the coordinates already agree to 0.01 mm.
    {"netz3d.mka", "netz3d", {"-a", "-i10"}},
    // The 3D network held by four given coordinates, and free with total and partial trace.
    {"data/netz3d_minimal.mka", "netz3d_minimal", {"-a", "-i10", "-I,1e-20"}},
    {"data/netz3d_frei.mka", "netz3d_frei", {"-a", "-i10", "-I,1e-20", "-f"}},
    {"data/netz3d_frei.mka", "netz3d_frei_partial", {"-a", "-i10", "-I,1e-20", "-ft"}},
    // The free plane network from start values 1 to 5 dm off: under total trace, the datum's
    // rotation taken at the start values instead of where the network is linearised moves the
    // cofactors by 4e-4 of the largest.
    {"data/netz2d_frei_grob.mka", "netz2d_frei_grob", {"-a", "-i10", "-I,1e-20", "-f"}},
    {"data/netz2d_frei_grob.mka", "netz2d_frei_grob_partial", {"-a", "-i10", "-I,1e-20", "-ft"}},
    // Correlated directions, distances and a typed angle between two lines ('q' rows over the
    // first six observations); the same network with deleted observations among the first
    // ones and a function before the 'q' rows, whose rows must still pair the same
    // observations.
    {"data/korreliert.mka", "korreliert", {"-a", "-i10", "-I,1e-20"}},
    {"data/korreliert_inaktiv.mka", "korreliert", {"-a", "-i10", "-I,1e-20"}},
    // A point from its coordinates and two distances, all four with a full covariance in m²
    // ("Original"), once with the distance group's sigma 0.002 and once 0.0002: the rows
    // replace that sigma, so only sigma_scale differs between the two results.
    {"data/korreliert_original.mka", "korreliert_original", {"-a", "-i10", "-I,1e-20"}},
    {"data/korreliert_original_fein.mka", "korreliert_original_fein", {"-a", "-i10", "-I,1e-20"}},
    // Rows for the first four observations only, whose covariances reach observations without
    // a row; those and the rest keep their own sigmas (individual or group), in both modes, and
    // the rows entered in degrees² pair with directions entered in degrees.
    {"data/korreliert_teilweise.mka", "korreliert_teilweise", {"-a", "-i10", "-I,1e-20"}},
    {"data/korreliert_teilweise_gruppen.mka", "korreliert_teilweise_gruppen", {"-a", "-i10", "-I,1e-20"}},
    {"data/korreliert_teilweise_grad.mka", "korreliert_teilweise_grad", {"-a", "-i10", "-I,1e-20"}},
    // Only the given points' values in the file: the approximate values find the rest.
    {"netz2d.mka", "netz2d", {"-n", "-a", "-i10", "-I,1e-20"}, true},
    {"nivellement.mka", "nivellement", {"-n", "-a", "-i10", "-I,1e-20"}, true},
    {"netz3d.mka", "netz3d", {"-n", "-a", "-i10", "-I,1e-20"}, true},
    {"bedingung.mka", "bedingung", {"-n", "-a", "-i10", "-I,1e-20"}, true},
    {"netz2d.mka", "netz2d", {"-ny", "-a", "-i10", "-I,1e-20"}, true},
    {"netz2d.mka", "netz2d", {"-nYp", "-a", "-i10", "-I,1e-20"}, true},
    // A free network whose datum is its given points (partial trace): their values are the
    // surveyor's, so the datum is the same. (Under total trace the datum is the approximate
    // values of all points, which -n computes afresh: the network is the same, its position
    // differs by what the start values differ.)
    {"data/netz3d_frei.mka", "netz3d_frei_partial", {"-n", "-a", "-i10", "-I,1e-20", "-ft"}, true},
    // The README's example: the same network written with only its fixed points.
    {"netz2d_neu.mka", "netz2d", {"-n", "-a", "-i10", "-I,1e-20"}, true},
};

std::string example_path(const std::string& file) {
  if (file.rfind("data/", 0) == 0) return std::string(QUAVI_EXPECTED) + file.substr(4);
  return std::string(QUAVI_EXAMPLES) + "/" + file;
}

// A copy of the example in a scratch folder with every value that is an unknown set to 0.
std::string zeroed_copy(const std::string& path) {
  std::istringstream in(testing::read_file(path));
  std::string out, line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> w;
    for (std::string word; fields >> word;) w.push_back(word);
    // Flag k of the line steers value k: north and east of 'P', the height of 'H', the
    // orientation of 'S'.
    const bool record = w.size() >= 4 && (w[0] == "P" || w[0] == "H" || w[0] == "S");
    if (record) {
      const std::size_t values = w[0] == "P" ? 2 : 1;
      for (std::size_t k = 0; k < values && k < w[2].size() && 3 + k < w.size(); ++k)
        if (w[2][k] == '1') w[3 + k] = "0";
      line.clear();
      for (const std::string& word : w) line += word + " ";
    }
    out += line + "\n";
  }
  const std::string copy = testing::scratch_dir("zeroed") + "/" + path.substr(path.rfind('/') + 1);
  testing::write_file(copy, out);
  return copy;
}

class ExampleNetworkTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleNetworkTest, AgreesWithTheIndependentAdjustment) {
  const ExampleCase& c = GetParam();
  testing::IndependentResults e = testing::read_independent_results(QUAVI_EXPECTED, c.expected);
  const std::string path = c.zeroed ? zeroed_copy(example_path(c.file)) : example_path(c.file);
  Adjusted a = adjust_example(path, c.options);
  ASSERT_EQ(a.exit_code, 0);
  ASSERT_EQ(a.unknowns.size(), e.unknowns.size());
  for (std::size_t k = 0; k < e.unknowns.size(); ++k) {
    // 0.01 mm for coordinates and heights; 0.001 mgon for orientations.
    double tolerance = e.tables[k] == "S" ? 1e-6 : 1e-5;
    double difference = a.unknowns[k] - e.unknowns[k];
    // An orientation found by the approximate values may lie a full turn from the one the
    // adjustment reaches from 0: the same direction.
    if (c.zeroed && e.tables[k] == "S") difference = std::remainder(difference, 400.0);
    EXPECT_NEAR(difference, 0.0, tolerance) << "unknown " << k << " (" << e.tables[k] << ")";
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
  const bool converged = c.options.back() != "-i10";
  // From the approximate values the cofactors agree to 1.4e-9 of the largest where the file's
  // start values give 6e-11, with coordinates equal to 2e-12 m either way.
  const double q_tolerance = c.zeroed ? 1e-8 : 1e-9;
  EXPECT_LT(worst, converged ? q_tolerance : 1e-6) << "largest cofactor " << largest;

  // Row by row. Residuals to 1e-9 gon or m (1e-6 mgon or mm): a million times finer than the
  // residuals themselves (0.1 mgon, 0.1 mm), a thousand times coarser than the 1e-12 m the
  // converged coordinates agree to. Redundancy numbers r_i = 1 - (A Qxx A')_ii p_i to 1e-9:
  // the cofactors agree to 1e-9 of the largest, and each r_i is a sum of products of them
  // with the weights of its row, which are of the same order as the inverse cofactors.
  // Unconverged runs stop 1e-6 m short and get 1e-6 on both.
  const double v_tolerance = converged ? 1e-9 : 1e-6;
  const double r_tolerance = converged ? 1e-9 : 1e-6;
  ASSERT_EQ(a.residual.size(), e.residual.size());
  ASSERT_EQ(a.redundancy_number.size(), e.redundancy_number.size());
  for (std::size_t i = 0; i < e.residual.size(); ++i) {
    EXPECT_NEAR(a.residual[i], e.residual[i], v_tolerance) << "residual of row " << i;
    EXPECT_NEAR(a.redundancy_number[i], e.redundancy_number[i], r_tolerance) << "redundancy number of row " << i;
  }
  // Normalised residuals w_i = |v_i| / sqrt(r_i Qll_ii), where the tool gives them: each is a
  // residual over its own a priori standard deviation, so both must share their Qll to 1e-6
  // of w (a wrongly scaled variance moves w by a factor).
  for (const auto& [row, w] : e.normalized_residual) {
    ASSERT_LT(static_cast<std::size_t>(row), a.normalized_residual.size());
    EXPECT_NEAR(a.normalized_residual[static_cast<std::size_t>(row)], w, 1e-6 * std::max(1.0, w))
        << "normalised residual of row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleNetworkTest, ::testing::ValuesIn(kExamples));

// The conditions of data/bedingung_koordinaten.mka hold in the adjusted network:
// x3 − x4 = 1180.0050, y5 − y6 = −1399.9950 and x6 = 4600.0050 (the parameters are given).
// Each is linear, so its row holds exactly: A2·x̂ + w2 = 0 for the increments of the last
// iteration, with w2 = p − f at the coordinates before them.
TEST(CoordinateConditions, HoldInTheAdjustedNetwork) {
  double x3 = 0.0, x4 = 0.0, y5 = 0.0, y6 = 0.0, x6 = 0.0, largest_row = 0.0;
  int rows = 0;
  const std::vector<std::string> options = {"-v", "-a", "-i10", "-I,1e-20"};
  const std::string path = example_path("data/bedingung_koordinaten.mka");
  testing::StageRun run = testing::run_stages(path, options, [&](quavi::Run& r) {
    NetworkTables& t = r.tables;
    auto point = [&](const char* name, double& north, double& east) {
      ASSERT_TRUE(table_find(t.PUNKT, intern_point_name(t, name))) << name;
      north = t.PUNKT.record.north;
      east = t.PUNKT.record.east;
    };
    double unused = 0.0;
    point("3", x3, unused);
    point("4", x4, unused);
    point("5", unused, y5);
    point("6", x6, y6);
    SPARSE& a2 = r.matrices.a2;
    SPARSE& w2 = r.matrices.w2;
    SPARSE& x = r.matrices.xdach;
    rows = a2.rows;
    for (int k = 0; k < a2.rows; ++k) {
      double sum = w2.s_get(w2, k, 0) * w2.scale;
      int entries = 0;
      for (int j = 0; j < a2.cols; ++j) {
        const double a = a2.s_get(a2, k, j) * a2.scale;
        sum += a * x.s_get(x, j, 0) * x.scale;
        if (a != 0.0) ++entries;
      }
      largest_row = std::max(largest_row, std::fabs(sum));
      // −1 and +1 for the two points' coordinates; the one-point condition −1 alone.
      EXPECT_EQ(entries, k < 2 ? 2 : 1) << "condition row " << k;
    }
  });
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  EXPECT_NEAR(x3 - x4, 1180.0050, 1e-9);
  EXPECT_NEAR(y5 - y6, -1399.9950, 1e-9);
  EXPECT_NEAR(x6, 4600.0050, 1e-9);
  EXPECT_EQ(rows, 3);
  EXPECT_LT(largest_row, 1e-9);
}

// "b:S:ori P" observes the orientation of the set-up standing on P. A point that carries no
// set-up, or two, names none: the run ends with 230 or 231, naming the point.
struct SetupRefusalCase {
  const char* name;
  const char* replaced;  // text of data/orientierung_beobachtet.mka
  const char* by;
  int exit_code;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const SetupRefusalCase& c) { return out << c.name; }

const SetupRefusalCase kSetupRefusals[] = {
    {"no set-up", "b:S:ori 5 ", "b:S:ori 9 ", 230,
     "E0230 : Beobachtete Unbekannte b:S:ori: auf Punkt '9' steht kein Standpunkt in Zeile   55"},
    {"two set-ups", "b:S:ori 3 ", "S 3 1 250.5002\nM 1 H 390.4661\nb:S:ori 3 ", 231,
     "E0231 : Beobachtete Unbekannte b:S:ori: auf Punkt '3' stehen 2 Standpunkte"},
};

class SetupRefusalTest : public ::testing::TestWithParam<SetupRefusalCase> {};

TEST_P(SetupRefusalTest, NamesThePoint) {
  const SetupRefusalCase& c = GetParam();
  std::string text = testing::read_file(example_path("data/orientierung_beobachtet.mka"));
  const std::size_t at = text.find(c.replaced);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::string(c.replaced).size(), c.by);
  const std::string path = testing::scratch_dir("setup_refusal") + "/netz.mka";
  testing::write_file(path, text);
  testing::StageRun run = testing::run_stages(path, {"-v", "-a"}, [](quavi::Run&) {});
  EXPECT_EQ(run.exit_code, c.exit_code) << run.error_file;
  EXPECT_NE(run.error_file.find(c.message), std::string::npos) << run.error_file;
}

INSTANTIATE_TEST_SUITE_P(ObservedOrientation, SetupRefusalTest, ::testing::ValuesIn(kSetupRefusals));

// A parameter named by two uses of different kinds would have its values read in two units or
// meanings (a photo's rotation holds radians, an eccentricity's angles gon, a radius metres):
// the run ends with 232 at the second use, naming the parameter and both kinds.
struct KindRefusalCase {
  const char* name;
  const char* file;
  int before_line;  // the lines are put before this line of the file
  const char* lines;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const KindRefusalCase& c) { return out << c.name; }

const KindRefusalCase kKindRefusals[] = {
    {"a photo's rotation turns an eccentricity", "kamera.mka", 299, "S 1 00 0.0\nHexz 2 E RF1 12.0\n",
     "E0232 : Parameter 'RF1' hat schon die Art 'camerarot', Hexz braucht die Art 'eccentricity': die Werte "
     "h\xE4tten verschiedene Einheiten oder Bedeutungen in Zeile  300"},
    {"an eccentricity's angles rotate a photo", "data/exzentrisch.mka", 30,
     "C CAM 0 100 100 0 0 0 0 0 0 0 0 0 0\nI F9 CAM EW\n",
     "E0232 : Parameter 'EW' hat schon die Art 'eccentricity', Foto 'F9' braucht die Art 'camerarot'"},
    {"a sphere's radius as a plane", "formen.mka", 164, "Ebene rK F1 0.0\n",
     "E0232 : Parameter 'rK' hat schon die Art 'radius', Ebene braucht die Art 'plane'"},
};

class KindRefusalTest : public ::testing::TestWithParam<KindRefusalCase> {};

TEST_P(KindRefusalTest, EndsAtTheSecondUse) {
  const KindRefusalCase& c = GetParam();
  std::string text = testing::read_file(example_path(c.file));
  std::size_t at = 0;
  for (int line = 1; line < c.before_line; ++line) at = text.find('\n', at) + 1;
  text.insert(at, c.lines);
  const std::string path = testing::scratch_dir("kind_refusal") + "/netz.mka";
  testing::write_file(path, text);
  testing::StageRun run = testing::run_stages(path, {"-v", "-a"}, [](quavi::Run&) {});
  EXPECT_EQ(run.exit_code, 232) << run.error_file;
  EXPECT_NE(run.error_file.find(c.message), std::string::npos) << run.error_file;
}

INSTANTIATE_TEST_SUITE_P(ParameterKinds, KindRefusalTest, ::testing::ValuesIn(kKindRefusals));

// One network written two ways must adjust alike: inactive records (deleted observations before
// the first active ones, a function before the 'q' rows) change no row of the covariance, so
// the arithmetic is the same to the last bit; angles entered in degrees (directions, group
// accuracies and the typed "dT" line) are converted to gon when read, so coordinates agree to
// 0.01 mm and s0 to 1e-9 of itself (the conversion rounds in the last bit).
struct SameNetworkCase {
  const char* file;
  const char* reference;
  double coordinate_tolerance;  // m, and gon for the orientations
  double s0_tolerance;          // relative
};

std::ostream& operator<<(std::ostream& out, const SameNetworkCase& c) { return out << c.file; }

const SameNetworkCase kSameNetworks[] = {
    {"data/korreliert_inaktiv.mka", "data/korreliert.mka", 0.0, 0.0},
    {"data/korreliert_grad.mka", "data/korreliert.mka", 1e-5, 1e-9},
    // The distance group's sigma, which the 'q' rows replace, changes nothing but sigma_scale.
    {"data/korreliert_original_fein.mka", "data/korreliert_original.mka", 1e-9, 1e-9},
    {"data/korreliert_teilweise_grad.mka", "data/korreliert_teilweise.mka", 1e-5, 1e-9},
};

class SameNetworkTest : public ::testing::TestWithParam<SameNetworkCase> {};

TEST_P(SameNetworkTest, AdjustsLikeTheReference) {
  const SameNetworkCase& c = GetParam();
  const std::vector<std::string> options = {"-a", "-i10", "-I,1e-20"};
  Adjusted reference = adjust_example(example_path(c.reference), options);
  Adjusted a = adjust_example(example_path(c.file), options);
  ASSERT_EQ(reference.exit_code, 0);
  ASSERT_EQ(a.exit_code, 0);
  ASSERT_EQ(a.unknowns.size(), reference.unknowns.size());
  for (std::size_t k = 0; k < a.unknowns.size(); ++k)
    EXPECT_NEAR(a.unknowns[k], reference.unknowns[k], c.coordinate_tolerance) << "unknown " << k;
  EXPECT_NEAR(a.sigma0_hat, reference.sigma0_hat, c.s0_tolerance * reference.sigma0_hat);
  EXPECT_EQ(a.redundancy, reference.redundancy);
  ASSERT_EQ(a.residual.size(), reference.residual.size());
  // Each normalised residual is its residual over its own a priori sigma: the same network
  // gives the same ones.
  ASSERT_EQ(a.normalized_residual.size(), reference.normalized_residual.size());
  for (std::size_t i = 0; i < a.normalized_residual.size(); ++i)
    EXPECT_NEAR(a.normalized_residual[i], reference.normalized_residual[i],
                1e-6 * std::max(1.0, std::fabs(reference.normalized_residual[i])))
        << "normalised residual of row " << i;
}

INSTANTIATE_TEST_SUITE_P(Correlated, SameNetworkTest, ::testing::ValuesIn(kSameNetworks));

// Data snooping tests each residual against its own a priori sigma. With the 'q' rows in m²
// and the replaced distance group at 0.0002 m the tool's largest normalised residual is 1.65:
// snooping (bound 3.6) keeps all four observations and finds the tool's residuals.
TEST(CorrelatedSnooping, KeepsObservationsWhoseRowsReplaceTheGroupSigma) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_EXPECTED, "korreliert_original_fein");
  Adjusted a = adjust_example(example_path("data/korreliert_original_fein.mka"), {"-d", "-i10", "-I,1e-20"});
  ASSERT_EQ(a.exit_code, 0);
  ASSERT_EQ(a.normalized_residual.size(), e.residual.size());
  for (const auto& [row, w] : e.normalized_residual)
    EXPECT_NEAR(a.normalized_residual[static_cast<std::size_t>(row)], w, 1e-6) << "row " << row;
}

// A free network under total trace from the approximate values alone: its datum rests on the
// start values, which -n computes afresh, so the coordinates may sit a few centimetres apart;
// what the datum does not touch, s0 and every residual, must agree.
TEST(ExampleNetworkFromApproximateValues, FreeNetworkKeepsWhatTheDatumDoesNotTouch) {
  testing::IndependentResults e = testing::read_independent_results(QUAVI_EXPECTED, "netz2d_frei");
  Adjusted a = adjust_example(zeroed_copy(example_path("netz2d_frei.mka")), {"-n", "-a", "-i10", "-I,1e-20", "-f"});
  ASSERT_EQ(a.exit_code, 0);
  EXPECT_EQ(a.redundancy, e.redundancy);
  EXPECT_NEAR(a.sigma0_hat, e.s0, 1e-6 * e.s0);
  ASSERT_EQ(a.residual.size(), e.residual.size());
  // 1e-8 gon or m: the two linearisation points differ by a small similarity.
  for (std::size_t i = 0; i < e.residual.size(); ++i)
    EXPECT_NEAR(a.residual[i], e.residual[i], 1e-8) << "residual of row " << i;
}

}  // namespace
}  // namespace quavi

namespace quavi {
namespace {

// The committed results are what the tool gives today: rerun it with the command in their
// first line and compare. Numbers agree to 1e-9 of their size (or 1e-12 near zero): another
// numpy or BLAS may round differently in the last digits, nothing more.
class IndependentToolTest : public ::testing::TestWithParam<const char*> {};

TEST_P(IndependentToolTest, ReproducesTheCommittedResults) {
  if (const std::string missing = testing::numpy_missing(); !missing.empty()) GTEST_SKIP() << missing;

  const std::string committed = testing::read_file(std::string(QUAVI_EXPECTED) + "/" + GetParam() + ".expected");
  const std::string first = committed.substr(0, committed.find('\n'));
  ASSERT_EQ(first.rfind("# /usr/bin/python3 tools/independent_adjustment.py ", 0), 0u) << first;
  int status = 0;
  const std::string output = testing::rerun_first_line(QUAVI_SOURCE, first, status);
  ASSERT_EQ(status, 0) << output;

  std::istringstream want(committed), got(output);
  std::string want_line, got_line;
  int line = 0;
  while (std::getline(want, want_line)) {
    ++line;
    ASSERT_TRUE(std::getline(got, got_line)) << "output ends before line " << line;
    std::istringstream w(want_line), g(got_line);
    std::string ww, gw;
    while (w >> ww) {
      ASSERT_TRUE(g >> gw) << "line " << line << ": " << got_line;
      char* end = nullptr;
      const double wv = std::strtod(ww.c_str(), &end);
      if (*end != '\0' || ww == gw) {
        EXPECT_EQ(gw, ww) << "line " << line;
        continue;
      }
      const double gv = std::strtod(gw.c_str(), nullptr);
      EXPECT_NEAR(gv, wv, 1e-9 * std::fabs(wv) + 1e-12) << "line " << line << ": " << want_line;
    }
    EXPECT_FALSE(g >> gw) << "line " << line << " is longer: " << got_line;
  }
  EXPECT_FALSE(std::getline(got, got_line)) << "output goes on: " << got_line;
}

INSTANTIATE_TEST_SUITE_P(Results, IndependentToolTest,
                         ::testing::Values("bedingung", "netz2d", "netz2d_frei", "netz3d", "nivellement",
                                           "netz3d_minimal", "netz3d_frei", "netz3d_frei_partial", "netz2d_frei_grob",
                                           "netz2d_frei_grob_partial", "korreliert",
                                           "korreliert_original", "korreliert_original_fein",
                                           "korreliert_teilweise", "korreliert_teilweise_gruppen",
                                           "korreliert_teilweise_grad",
                                           "bedingung_koordinaten", "orientierung_beobachtet"));

}  // namespace
}  // namespace quavi
