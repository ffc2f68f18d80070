// The list writers on small networks whose lines are derived by hand: which observations a
// residual list shows and how it joins them, the geometry beside plane and sphere points, the
// references a correlation list accepts, and the messages of directives that list nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "engine/list_figures.h"
#include "engine/run.h"
#include "export/lists.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

// Loads `input` (no adjustment unless `adjust`), lets `prepare` change the tables, and returns
// what `write` puts into a stream.
struct Written {
  int exit_code = -1;
  std::string text, errors;
};

Written write_after(const std::string& input, const std::function<void(Run&, std::FILE*)>& write,
                    const std::function<void(Run&)>& prepare = [](Run&) {}) {
  const std::string dir = testing::scratch_dir("lists");
  testing::write_file(dir + "/net.mka", input);
  Written w;
  std::FILE* out = std::tmpfile();
  testing::StageRun run = testing::run_stages(
      dir + "/net.mka", {"-v"},
      [&](Run& current) {
        prepare(current);
        write(current, out);
      },
      [](Run&) {});
  w.exit_code = run.exit_code;
  w.errors = run.error_file;
  w.text = testing::read_stream(out);
  std::fclose(out);
  return w;
}

ResidualList residual_list(const std::string& selection, const std::string& mode = "") {
  ResidualList list;
  list.selection = selection;
  list.kind = -1;
  list.mode_text = mode;
  return list;
}

// One set-up on point 1: to 2 a direction and a zenith angle only; to 3 all three kinds twice
// (a repeated pointing), then a lone direction to 2 again.
const char* const kSetup =
    ".Unbekannte\n"
    "P 1 00 5000.0 2000.0\nP 2 00 5020.0 2900.0\nP 3 00 5600.0 2450.0\n"
    "H 1 0 251.2\nH 2 0 248.7\nH 3 0 262.4\n"
    ".End\n.Beobachtungen\n"
    "s H 0.0005\ns V 0.0010\ns D 0.002 0.000002\n"
    "S 1 10 0.0 1.500\n"
    "M 2 H 86.2405\nM 2 V 100.1692\n"
    "M 3 H 28.6210\nM 3 V 99.0455\nM 3 D 750.0824\n"
    "M 3 D 750.0826\nM 3 H 28.6212\nM 3 V 99.0453\n"
    "M 2 H 86.2407\n"
    ".End\n";

TEST(ResidualLists, MultiJoinsEachPointingAndZeroesAMissingDistance) {
  // Residuals of 0.1 mgon·k and 0.1 mm·k by record number k (1-based), so that each number
  // shows which record it came from.
  auto residuals = [](quavi::Run& run) {
    NetworkTables& t = run.tables;
    int k = 0;
    table_for_each(t.MWERT, [&] {
      ++k;
      t.MWERT.record.residual = 0.0001 * k;
      table_put(t.MWERT);
    });
  };
  Written w = write_after(kSetup, [](quavi::Run& run, std::FILE* out) { write_residual_list(run, residual_list("Multi"), out); },
                          residuals);
  ASSERT_EQ(w.exit_code, 0) << w.errors;
  EXPECT_EQ(w.text,
            "; Standpunkt Zielpunkt Richtung[gon] v[mgon] Zenit[gon] v[mgon] Strecke[m] v[mm]\n"
            "1                2                   86.240500     0.100000   100.169200     0.200000     0.000000     0.000000 \n"
            "1                3                   28.621000     0.300000    99.045500     0.400000   750.082400     0.500000 \n"
            "1                3                   28.621200     0.700000    99.045300     0.800000   750.082600     0.600000 \n");
}

TEST(ResidualLists, GoodAndBadFollowTheEliminationAndAnOddModeListsNothing) {
  // Record 4 (the zenith angle to 3) eliminated.
  auto eliminate = [](quavi::Run& run) {
    NetworkTables& t = run.tables;
    int k = 0;
    table_for_each(t.MWERT, [&] {
      if (++k == 4) {
        t.MWERT.record.eliminated = 1;
        table_put(t.MWERT);
      }
    });
  };
  struct Case {
    const char* mode;
    const char* expected;
  };
  const Case cases[] = {
      {"", "    100.16920       0.00000\n     99.04550       0.00000\n     99.04530       0.00000\n"},
      {"All", "    100.16920       0.00000\n     99.04550       0.00000\n     99.04530       0.00000\n"},
      {"Good", "    100.16920       0.00000\n     99.04530       0.00000\n"},
      {"Bad", "     99.04550       0.00000\n"},
      {"Worst", ""},
  };
  for (const Case& c : cases) {
    Written w = write_after(
        kSetup, [&](quavi::Run& run, std::FILE* out) { write_residual_list(run, residual_list("V", c.mode), out); }, eliminate);
    ASSERT_EQ(w.exit_code, 0) << w.errors;
    std::string expected = c.expected;
    // The zenith angle's value format "%13.5lf", twice with a blank between.
    EXPECT_EQ(w.text, expected) << "Mode=" << c.mode;
    EXPECT_EQ(w.errors.find("W0215") != std::string::npos, std::string(c.mode) == "Worst") << w.errors;
  }
}

// The local coordinate types share one header, which names X' also for a group of type Y'.
TEST(ResidualLists, LocalCoordinateGroupsShareTheHeaderOfX) {
  const std::string input = ".Unbekannte\nP 1 00 0.0 0.0\n.End\n.Beobachtungen\ns Y' 0.001\nHo 1 0.0\n.End\n";
  Written w = write_after(input, [](quavi::Run& run, std::FILE* out) { write_residual_list(run, residual_list("Y'"), out); });
  ASSERT_EQ(w.exit_code, 0) << w.errors;
  EXPECT_EQ(w.text, "; 1: X' [m]\n; 2: Residuum X' [mm]\n");
}

TEST(ResidualLists, UnknownGroupEndsTheRunWithMessage9) {
  Written w = write_after(kSetup, [](quavi::Run& run, std::FILE* out) { write_residual_list(run, residual_list("Q.set"), out); });
  EXPECT_EQ(w.exit_code, 9);
  EXPECT_NE(w.errors.find("E0009 : Parameter Q unbekannt"), std::string::npos) << w.errors;
}

// The plane v = (0.1, 0, 0.1): n = (1/√2, 0, 1/√2), d = 1/|v| = 5·√2, frame origin d·n =
// (5, 0, 5). Turned round, n' = -n; the frame's first axis is z × n' = (0, -1/√2, 0), i.e.
// (0, -1, 0), its third n'. Q = (Rechtswert 20, Hochwert 10, height 5): Q - origin = (15, 10, 0),
// first coordinate -10, third n'·(15, 10, 0) = -15/√2 = -10.606602, second ±10.606602 (the
// length of (15, 10, 0) is √325 = √(100 + 112.5 + 112.5)).
//
// The sphere of radius 1 about C = (0, 10, 0) with P = (1, 10, 0): the point of the sphere
// towards P is Q = (1, 10, 0); k = ((C - Q)·Q) / (|Q|·r) = -1/√101, A = arcsin(k) =
// -6.345103 gon, written as |A| + 100 = 106.345103. Bearing and zenith angle from C to P are
// 100 and 100 gon, from the origin to C 0 and 100 gon: sums 100 and 200; distance 1.
const char* const kShapes =
    ".Unbekannte\n"
    "p PL 111 0.1 0.0 0.1\n"
    "p R 1 1.0\n"
    "P Q 00 10.0 20.0\nH Q 0 5.0\n"
    "P C 00 10.0 0.0\nH C 0 0.0\n"
    "P X 00 10.0 1.0\nH X 0 0.0\n"
    ".End\n.Beobachtungen\n"
    "Ebene PL Q 0.0\n"
    "Kugel R C X 0.0\n"
    ".End\n";

TEST(ResidualLists, PlanePointsShowTheirFrameCoordinates) {
  Written w = write_after(kShapes, [](quavi::Run& run, std::FILE* out) { write_residual_list(run, residual_list("Ebene"), out); });
  ASSERT_EQ(w.exit_code, 0) << w.errors;
  double value, residual, first, second, third;
  ASSERT_EQ(std::sscanf(w.text.c_str(), "%lf %lf %lf %lf %lf", &value, &residual, &first, &second, &third), 5) << w.text;
  EXPECT_NEAR(first, -10.0, 1e-6);
  EXPECT_NEAR(std::fabs(second), 10.606602, 1e-6);
  EXPECT_NEAR(third, -10.606602, 1e-6);
}

TEST(ResidualLists, SpherePointsShowCentreDirectionsDistanceAndIncidence) {
  Written w = write_after(kShapes, [](quavi::Run& run, std::FILE* out) { write_residual_list(run, residual_list("Kugel"), out); });
  ASSERT_EQ(w.exit_code, 0) << w.errors;
  const std::string header =
      "; 1: Center X [m]\n; 2: Center Y [m]\n; 3: Center Z [m]\n"
      "; 4: Hz-Winkel zwischen Kugelpunkt und Mittelpunkt [gon]\n"
      "; 5: V-Winkel zwischen Kugelpunkt und Mittelpunkt [gon]\n"
      "; 6: Distanz zwischen Kugelpunkt und Mittelpunkt [m]\n"
      "; 7: Auftreffwinkel [gon]\n; 8: Residuum [mm]\n";
  ASSERT_EQ(w.text.substr(0, header.size()), header);
  EXPECT_EQ(w.text.substr(header.size()),
            "    1.000000    10.000000     0.000000   100.000000   200.000000     1.000000   106.345103     0.000000\n");
}

TEST(ListFigures, IncidenceAngleOnTheSphere) {
  // Radius 0: 100 gon. Straight through the centre from the origin's side: Q = (11, 0, 0),
  // C - Q = (-1, 0, 0), k = -11/11 = -1, A = -100, written 200.
  EXPECT_DOUBLE_EQ(sphere_incidence_gon({10.0, 0.0, 0.0}, 0.0, {12.0, 0.0, 0.0}), 100.0);
  EXPECT_NEAR(sphere_incidence_gon({10.0, 0.0, 0.0}, 1.0, {12.0, 0.0, 0.0}), 200.0, 1e-9);
  // Towards the origin: Q = (9, 0, 0), C - Q = (1, 0, 0), k = 9/9 = 1, A = 100.
  EXPECT_NEAR(sphere_incidence_gon({10.0, 0.0, 0.0}, 1.0, {5.0, 0.0, 0.0}), 100.0, 1e-9);
}

// A correlation list of a network without adjustment: every standard deviation and correlation
// is 0 (there are no cofactors), which the list prints; what matters here is which references
// become entries and how the rows are laid out.
TEST(CorrelationLists, ReferencesTakeEitherBracketAndSkipFixedAndMissingObjects) {
  const std::string input =
      ".Unbekannte\nP 1 00 5000.0 2000.0\nP 2 11 5020.0 2900.0\nH 2 1 248.7\n.End\n"
      ".Beobachtungen\ns H 0.0005\nS 1 10 0.0\nM 2 H 86.2405\n.End\n";
  CorrelationList list;
  list.file_name = "k.out";
  list.selections = {"P[2)", "1001", "P(1)", "xH(2]x", "P(9)", "K(2)"};
  Written w = write_after(input, [&](quavi::Run& run, std::FILE* out) { write_correlation_list(run, list, out); });
  ASSERT_EQ(w.exit_code, 0) << w.errors;
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = w.text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(w.text.substr(at, end - at));
  ASSERT_EQ(lines.size(), 4u + 3u + 3u) << w.text;
  EXPECT_EQ(lines[5], std::string(52, ' ').replace(0, 1, ";") + "P[2)            H(2]    ");
  EXPECT_EQ(lines[6], ";                   [m][gon]     +/-       @        ho      re      hoe     ");
  EXPECT_EQ(lines[7], "P[2)              ho   5020.0000      0.00      0.00    0.00    0.00    0.00");
  EXPECT_EQ(lines[8], "P[2)              re   2900.0000      0.00      0.00       .    0.00    0.00");
  EXPECT_EQ(lines[9], "H(2]             hoe    248.7000      0.00      0.00       .       .    0.00");
  // P(9) and K(2) are not in the network; P(1) is, but fixed.
  EXPECT_NE(w.errors.find("W0217 "), std::string::npos) << w.errors;
  EXPECT_NE(w.errors.find("P(9)"), std::string::npos) << w.errors;
  EXPECT_NE(w.errors.find("K(2)"), std::string::npos) << w.errors;
  EXPECT_EQ(w.errors.find("P(1)"), std::string::npos) << w.errors;
}

// A similarity transformation (record kind 0) named by "A": its own kind gives the seven labels
// of "T"; rotations back in gon and above 200 reduced by 400 (300 gon gives -100). Two set-ups
// on one point give one orientation each (their instrument heights are not estimated).
TEST(CorrelationLists, TransformationsBySetupsAndRecordKind) {
  const std::string input =
      ".Unbekannte\nP Q 11 10.0 20.0\nT T1 1111111 10.0 20.0 30.0 0.0 0.0 300.0 1.0\n.End\n"
      ".Beobachtungen\ns H 0.0005\nS Q 1 50.0\nM Q H 0.0\nS Q 1 60.0 1.5\nM Q H 0.0\n.End\n";
  CorrelationList list;
  list.file_name = "t.out";
  list.selections = {"A(T1)", "S(Q)"};
  Written w = write_after(input, [&](quavi::Run& run, std::FILE* out) { write_correlation_list(run, list, out); });
  ASSERT_EQ(w.exit_code, 0) << w.errors;
  std::istringstream in(w.text);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("A(T1)", 0) == 0 || line.rfind("S(Q)", 0) == 0) rows.push_back(line.substr(0, 32));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "A(T1)             tx     10.0000", "A(T1)             ty     20.0000",
                      "A(T1)             tz     30.0000", "A(T1)             rx      0.0000",
                      "A(T1)             ry      0.0000", "A(T1)             rz   -100.0000",
                      "A(T1)              m      1.0000", "S(Q)             ori     50.0000",
                      "S(Q)             ori     60.0000"}));
}

TEST(CorrelationLists, OneEntryWritesAnEmptyFile) {
  const std::string input =
      ".Unbekannte\nP 1 00 5000.0 2000.0\nP 2 11 5020.0 2900.0\n.End\n"
      ".Beobachtungen\ns H 0.0005\nS 1 10 0.0\nM 2 H 86.2405\n.End\n";
  CorrelationList list;
  list.file_name = "k.out";
  list.selections = {"S(1)"};
  Written w = write_after(input, [&](quavi::Run& run, std::FILE* out) { write_correlation_list(run, list, out); });
  ASSERT_EQ(w.exit_code, 0) << w.errors;
  EXPECT_EQ(w.text, "");
}

// A 2D network: every point has height 0.0000, the type's third character ".", a third axis of
// length 0, and the covariance list holds only y and x rows.
TEST(CoordinateList, PointsWithoutHeightHaveAFlatEllipsoid) {
  const std::string dir = testing::scratch_dir("coordinate_list_2d");
  const std::string name = dir + "/qxx.txt";
  testing::StageRun run = testing::run_stages(
      std::string(QUAVI_EXAMPLES) + "/netz2d.mka", {"-v", "-a"},
      [&](quavi::Run& current) { write_coordinate_list(current, name, current.state.final_solution); });
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  std::istringstream in(testing::read_file(name));
  int points = 0, rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() == 20 && w[0] != "PktNr") {
      ++points;
      EXPECT_EQ(w[1][2], '.') << line;
      EXPECT_EQ(w[4], "0.0000") << line;
      EXPECT_EQ(w[11], "0.00") << line;
      EXPECT_EQ(w[16], "0.000000e+00") << "the height's variance: " << line;
    } else if (w.size() >= 4 && w[0] != "P" && w[0][0] != ';' && w[0] != "PktNr") {
      ++rows;
      EXPECT_TRUE(w[1] == "x" || w[1] == "y") << line;
    }
  }
  EXPECT_EQ(points, 6);
  EXPECT_EQ(rows, 8) << "four new points, two coordinates each";
}

// Through the whole program: directives that name no list give their warning and no file;
// an unadjusted run prints the coordinate list's console line and writes no file.
TEST(ListDirectives, OddDirectivesAreNamed) {
  const std::string dir = testing::scratch_dir("list_directives");
  std::string input = testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka");
  input += ".Residuen Output=" + dir + "/none.out\n";
  input += ".Residuen Output=" + dir + "/odd.out Select=H Mode=Schlecht\n";
  input += ".Korrelation\nSelect = P(3) P(4)\n.End\n";
  testing::write_file(dir + "/net.mka", input);
  const testing::MainRun run = testing::run_main_with_error_file(
      {"quavi", dir + "/net.mka", "-v", "-o" + dir + "/out.erg," + dir + "/qxx.txt"}, dir + "/quavi.err");
  const std::string& errors = run.errors;
  ASSERT_EQ(run.exit_code, 0) << errors;
  EXPECT_NE(errors.find("W0214 : Residuenliste '" + dir + "/none.out' ohne Select: keine Datei geschrieben"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("W0215 : Residuenliste '" + dir + "/odd.out': Mode 'Schlecht' ist weder All noch Good noch Bad"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("W0216 : Korrelationsliste ohne Output: keine Datei geschrieben"), std::string::npos) << errors;
  EXPECT_FALSE(testing::read_file(dir + "/none.out").size() > 0);
  EXPECT_EQ(testing::files_in(dir).size(), 4u) << "net.mka, quavi.err, out.erg and the header-only odd.out";
  EXPECT_EQ(testing::read_file(dir + "/odd.out"), "");
}

}  // namespace
}  // namespace quavi
