// Instrument calibration through the whole program, on data simulated from a model of the
// instrument by tools/simulate_instrument_calibration.py: a set-up measured in both faces
// gives the simulated collimation and trunnion-axis errors back; a calibration baseline gives
// the distance meter's additive constant and scale back, equal to the script's own
// least-squares solution; an axis-error set named before it is defined ends the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/unknown_accuracy.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

AxisErrorRecord axis_set(NetworkTables& t, const char* name) {
  EXPECT_TRUE(table_find(t.ACHSFEHLER, intern_parameter_name(t, name))) << name;
  return t.ACHSFEHLER.record;
}

// Face I and face II of one set-up, errors zf = 12 mgon and kf = 25 mgon (opposite signs in
// face II), orientation 12.3456 gon, readings without noise to 1e-7 gon. The sets start at 0.
TEST(InstrumentCalibration, BothFacesGiveTheAxisErrorsBack) {
  double zf[2] = {}, kf[2] = {}, orientation[2] = {};
  const testing::StageRun run = testing::run_stages(
      std::string(QUAVI_EXPECTED) + "/achsfehler_zwei_lagen.mka", {"-v", "-a", "-i10"}, [&](quavi::Run& current) {
        NetworkTables& t = current.tables;
        const char* names[2] = {"AXI", "AXII"};
        for (int face = 0; face < 2; ++face) {
          const AxisErrorRecord a = axis_set(t, names[face]);
          zf[face] = a.value[0];
          kf[face] = a.value[1];
          ASSERT_TRUE(table_find(t.STDPKTE, face));
          orientation[face] = t.STDPKTE.record.orientation;
        }
      });
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  // Rounding the readings to 1e-7 gon leaves a few 1e-8 gon in the estimates.
  EXPECT_NEAR(zf[0], 0.012, 2e-7);
  EXPECT_NEAR(kf[0], 0.025, 2e-7);
  EXPECT_NEAR(zf[1], -0.012, 2e-7);
  EXPECT_NEAR(kf[1], -0.025, 2e-7);
  for (double o : orientation) EXPECT_NEAR(o, 12.3456, 2e-7);
}

// The baseline of examples/kalibrierung.mka: k0 = 3 mm, km = 1 + 5 ppm, distances with noise
// of 0.3 mm. The script's ordinary least squares in the linear form observed = a·s + b gives
// k0 = 0.0028318590 m and km = 1.000005549816, with cofactor roots 1.2496513192e-04 and
// 5.3783711557e-07 (weights 1/0.0003²). The distances share no unknown with the directions of
// the same file, so their estimates are those of the baseline alone; the standard deviations
// carry the whole file's s0, their ratio does not.
TEST(InstrumentCalibration, BaselineGivesAdditiveConstantAndScaleBack) {
  double k0 = 0.0, km = 0.0, s_k0 = 0.0, s_km = 0.0;
  const testing::StageRun run = testing::run_stages(
      std::string(QUAVI_EXAMPLES) + "/kalibrierung.mka", {"-v", "-a", "-i10"}, [&](quavi::Run& current) {
        NetworkTables& t = current.tables;
        ASSERT_TRUE(table_find(t.PAPPROX, intern_parameter_name(t, "EDM")));
        const DistanceMeterRecord r = t.PAPPROX.record;
        const UnknownAccuracy accuracy = current.accuracy();
        km = r.value[0];
        k0 = r.value[1];
        s_km = unknown_sigma(accuracy, r.unknown[0]);
        s_k0 = unknown_sigma(accuracy, r.unknown[1]);
      });
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  EXPECT_NEAR(k0, 0.0028318590, 1e-9);
  EXPECT_NEAR(km, 1.000005549816, 1e-11);
  EXPECT_NEAR(s_k0 / s_km, 1.2496513192e-04 / 5.3783711557e-07, 1e-5 * (s_k0 / s_km));
  // The simulated values lie within two standard deviations (1.2 and 0.9 of them).
  EXPECT_LT(std::fabs(k0 - 0.003), 2.0 * s_k0);
  EXPECT_LT(std::fabs(km - 1.000005), 2.0 * s_km);
  EXPECT_GT(s_k0, 0.0);
}

// The report's distance-meter block in ppm: the scale 1.000005549816 of the script's solution
// is 5.5498 ppm, and its change from the approximate scale 1 the same 5.5498 ppm.
TEST(InstrumentCalibration, ReportShowsTheScaleAndItsChangeInPpm) {
  const testing::ReportRun run =
      testing::run_with_report(std::string(QUAVI_EXAMPLES) + "/kalibrierung.mka", {"-a", "-i10"});
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::size_t block = run.report.find(";EDM-Parameter");
  ASSERT_NE(block, std::string::npos) << run.report;
  double value = 0.0, change = 0.0;
  const std::size_t value_row = run.report.find("EDM ", block);
  const std::size_t change_row = run.report.find(" @ ", block);
  ASSERT_NE(value_row, std::string::npos);
  ASSERT_NE(change_row, std::string::npos);
  ASSERT_EQ(std::sscanf(run.report.c_str() + value_row, "EDM %lf", &value), 1);
  ASSERT_EQ(std::sscanf(run.report.c_str() + change_row, " @ %lf", &change), 1);
  EXPECT_NEAR(value, 5.549816, 1e-4);
  EXPECT_NEAR(change, 5.549816, 1e-4);
}

// A set-up that names an axis-error set which is defined only later in the file.
TEST(InstrumentCalibration, AxisErrorSetNamedBeforeItIsDefined) {
  const std::string network =
      "Projekt = \"Achsfehler zu frueh\"\n"
      ".Unbekannte\n"
      "P 1 00 5000.0 2000.0\nH 1 0 250.0\nP 2 00 5100.0 2000.0\nH 2 0 251.0\n"
      ".End\n"
      ".Beobachtungen\n"
      "s H 0.0003\n"
      "S 1 10 0.0 1.5 AXI\n"
      "M 2 H 0.0\n"
      ".End\n"
      ".Unbekannte\n"
      "c AXI 11 0.0 0.0\n"
      ".End\n";
  const std::string dir = testing::scratch_dir("axes_early");
  testing::write_file(dir + "/netz.mka", network);
  const testing::ReportRun run = testing::run_with_report(dir + "/netz.mka", {"-a"});
  EXPECT_EQ(run.exit_code, 9) << run.errors;
  EXPECT_NE(run.errors.find("E0009 : Parameter AXI unbekannt"), std::string::npos) << run.errors;
  EXPECT_TRUE(run.report.empty());
}

}  // namespace
}  // namespace quavi
