// Camera calibration through the whole program: a target field of 20 points (six of them
// control points) imaged by five photos of one camera. The networks in data/kamera_*.mka were
// made by tools/independent_bundle.py from known orientations and camera values, which each
// file states in its "; wahr" comment lines. Exact observations must give those values back
// under each rotation type; noisy ones (and examples/kamera.mka) the tool's own adjustment
// (committed in data/kamera_*.expected with the command in its first line).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/matrix_set.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/python_tool.h"

namespace quavi {
namespace {

constexpr double kGonPerRadian = 63.66197723675813;
const char* const kCameraNames[12] = {"cx", "cy", "px0", "py0", "K1", "K2", "K3", "K4", "P1", "P2", "C1", "C2"};

struct Estimate {
  double value = 0.0;
  double sd = -1.0;  // -1 when held fixed
};

// What the program holds after the final adjustment, keyed like the tool's output: "camera
// cx", "rotation RF1 1" (gon), "point F1 east".
struct Adjusted {
  int exit_code = -1;
  std::string errors;
  double s0 = 0.0;
  std::map<std::string, Estimate> value;
};

std::string data(const std::string& name) { return std::string(QUAVI_EXPECTED) + "/" + name; }

// The names of the rotation parameters and points a file gives true values for.
struct Truth {
  std::vector<double> camera;
  std::map<std::string, std::vector<double>> rotation;  // gon
  std::map<std::string, std::vector<double>> point;     // east, north, height
};

Truth read_truth(const std::string& path) {
  Truth t;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string semicolon, wahr, what;
    w >> semicolon >> wahr >> what;
    if (semicolon != ";" || wahr != "wahr") continue;
    std::string name;
    if (what != "C") w >> name;
    std::vector<double> values;
    for (double v; w >> v;) values.push_back(v);
    if (what == "C") t.camera = values;
    if (what == "R") t.rotation[name] = values;
    if (what == "P") t.point[name] = values;
  }
  return t;
}

Adjusted adjust(const std::string& path, const Truth& names) {
  Adjusted a;
  testing::StageRun run = testing::run_stages(path, {"-v", "-a", "-i10", "-I,1e-20"}, [&](Run& current) {
    NetworkTables& t = current.tables;
    a.s0 = current.engine.sigma0_hat;
    const double scale = current.engine.sigma_scale;
    SPARSE& q = current.matrices.qxx;
    auto estimate = [&](double value, int u, double factor) {
      return Estimate{value * factor, u < 0 ? -1.0 : a.s0 * std::sqrt(q.s_get(q, u, u) * q.scale) / scale * factor};
    };
    ASSERT_TRUE(table_first(t.CAM));
    table_get(t.CAM);
    const CameraRecord c = t.CAM.record;
    for (int i = 0; i < 12; ++i) a.value[std::string("camera ") + kCameraNames[i]] = estimate(c.value[i], c.unknown[i], 1.0);
    for (const auto& [name, values] : names.rotation) {
      const int id = intern_parameter_name(t, name.c_str());
      ASSERT_TRUE(table_find(t.PARAM, id)) << name;
      const ParameterRecord p = t.PARAM.record;
      for (int i = 0; i < 3; ++i)
        a.value["rotation " + name + " " + std::to_string(i + 1)] = estimate(p.value[i], p.unknown[i], kGonPerRadian);
    }
    for (const auto& [name, values] : names.point) {
      const int id = intern_point_name(t, name.c_str());
      ASSERT_TRUE(table_find(t.PUNKT, id)) << name;
      const PointRecord p = t.PUNKT.record;
      ASSERT_TRUE(table_find(t.HOEHEN, id)) << name;
      const HeightRecord h = t.HOEHEN.record;
      a.value["point " + name + " east"] = estimate(p.east, p.unknown[1], 1.0);
      a.value["point " + name + " north"] = estimate(p.north, p.unknown[0], 1.0);
      a.value["point " + name + " height"] = estimate(h.height, h.unknown[0], 1.0);
    }
  });
  a.exit_code = run.exit_code;
  a.errors = run.error_file;
  return a;
}

class CameraRecovery : public ::testing::TestWithParam<int> {};

// Start values 2 to 5 cm, 0.5 gon and 0.3 mm (camera constant) off, distortion 0: the camera
// constant, principal point, distortion coefficients, rotations and coordinates come back to
// 1e-6 (mm, gon, m) and the distortion coefficients to 1e-6 of their value.
TEST_P(CameraRecovery, GivesBackTheValuesTheImagesWereMadeWith) {
  const std::string file = data("kamera_exakt_" + std::to_string(GetParam()) + ".mka");
  const Truth truth = read_truth(file);
  ASSERT_EQ(truth.camera.size(), 12u);
  ASSERT_EQ(truth.rotation.size(), 5u);
  ASSERT_EQ(truth.point.size(), 19u);  // five centres, 14 new targets
  Adjusted a = adjust(file, truth);
  ASSERT_EQ(a.exit_code, 0) << a.errors;
  for (int i = 0; i < 12; ++i) {
    const double want = truth.camera[i];
    const double tolerance = i < 4 ? 1e-6 : 1e-6 * std::fabs(want);
    EXPECT_NEAR(a.value[std::string("camera ") + kCameraNames[i]].value, want, tolerance) << kCameraNames[i];
  }
  for (const auto& [name, values] : truth.rotation)
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(a.value["rotation " + name + " " + std::to_string(i + 1)].value, values[i], 1e-6) << name << i;
  const char* axes[3] = {"east", "north", "height"};
  for (const auto& [name, values] : truth.point)
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(a.value["point " + name + " " + axes[i]].value, values[i], 1e-6) << name << " " << axes[i];
}

// 0 OmegaPhiKappa, 1 AzimuthTiltSwing, 2 AxisAngle.
INSTANTIATE_TEST_SUITE_P(RotationTypes, CameraRecovery, ::testing::Values(0, 1, 2));

// --- the independent adjustment ------------------------------------------------------------------

struct ToolResults {
  double s0 = 0.0;
  int redundancy = 0;
  std::map<std::string, Estimate> value;
};

ToolResults read_tool_output(std::istream& in) {
  ToolResults r;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string what;
    w >> what;
    if (what == "s0") w >> r.s0;
    if (what == "redundancy") w >> r.redundancy;
    std::string key = what, word;
    const int words = what == "rotation" || what == "point" ? 2 : what == "camera" ? 1 : 0;
    if (words == 0) continue;
    for (int k = 0; k < words && w >> word; ++k) key += " " + word;
    Estimate e;
    w >> e.value >> e.sd;
    r.value[key] = e;
  }
  return r;
}

// A noisy network (in the source tree) and the tool's results for it (in data/).
struct NoisyCase {
  const char* network;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const NoisyCase& c) { return out << c.network; }

class CameraWithNoise : public ::testing::TestWithParam<NoisyCase> {};

// 2 µm of noise on every image coordinate: values, standard deviations and s0 agree with the
// tool to 1e-6 of their size; a value near 0 (the middle photo's φ and κ) to 1e-6 of its
// standard deviation.
TEST_P(CameraWithNoise, AgreesWithTheIndependentAdjustment) {
  const std::string network = std::string(QUAVI_SOURCE) + "/" + GetParam().network;
  std::ifstream committed(data(GetParam().expected));
  const ToolResults e = read_tool_output(committed);
  ASSERT_EQ(e.redundancy, 119);
  ASSERT_EQ(e.value.size(), 81u);  // 9 camera values, 5 rotations, 5 centres, 14 targets
  const Truth names = read_truth(network);
  Adjusted a = adjust(network, names);
  ASSERT_EQ(a.exit_code, 0) << a.errors;
  EXPECT_NEAR(a.s0, e.s0, 1e-6 * e.s0);
  int unknowns = 0;
  for (const auto& [key, estimate] : a.value) unknowns += estimate.sd >= 0.0 ? 1 : 0;
  EXPECT_EQ(unknowns, 81);
  for (const auto& [key, want] : e.value) {
    ASSERT_TRUE(a.value.count(key)) << key;
    const Estimate& got = a.value[key];
    EXPECT_NEAR(got.value, want.value, 1e-6 * std::fabs(want.value) + 1e-6 * want.sd) << key;
    EXPECT_NEAR(got.sd, want.sd, 1e-6 * want.sd) << key;
  }
}

// The committed results are what the tool gives today, to 1e-9 of their size (another numpy
// may round the last digits differently).
TEST_P(CameraWithNoise, ToolReproducesTheCommittedResults) {
  if (const std::string missing = testing::numpy_missing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string committed = testing::read_file(data(GetParam().expected));
  const std::string first = committed.substr(0, committed.find('\n'));
  ASSERT_EQ(first, std::string("# /usr/bin/python3 tools/independent_bundle.py adjust ") + GetParam().network);
  int status = 0;
  std::istringstream output(testing::rerun_first_line(QUAVI_SOURCE, first, status));
  ASSERT_EQ(status, 0);
  std::istringstream want_text(committed);
  const ToolResults want = read_tool_output(want_text), got = read_tool_output(output);
  EXPECT_NEAR(got.s0, want.s0, 1e-9 * want.s0);
  ASSERT_EQ(got.value.size(), want.value.size());
  for (const auto& [key, w] : want.value) {
    ASSERT_TRUE(got.value.count(key)) << key;
    EXPECT_NEAR(got.value.at(key).value, w.value, 1e-9 * std::fabs(w.value) + 1e-9 * w.sd) << key;
    EXPECT_NEAR(got.value.at(key).sd, w.sd, 1e-9 * w.sd) << key;
  }
}

// The test network and the example of examples/ (another seed of the same field).
INSTANTIATE_TEST_SUITE_P(Networks, CameraWithNoise,
                         ::testing::Values(NoisyCase{"tests/runs/data/kamera_rauschen.mka", "kamera_rauschen.expected"},
                                           NoisyCase{"examples/kamera.mka", "kamera_beispiel.expected"}));

}  // namespace
}  // namespace quavi
