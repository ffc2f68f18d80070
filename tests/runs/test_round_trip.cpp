// The report's input form read back: every example, adjusted under each option that changes
// what the report holds, is written in input form after its run; that file, read again and
// adjusted, must give the same network: every unknown, its standard deviation and s0.
//
// The expectation is the first run itself, not a stored figure: the property is that writing
// and reading lose nothing. Both runs iterate until the increments vanish (-i10 -I1e-20,1e-20),
// the pre-adjustment, from which data snooping and the L1 norm start, as well as the final
// one, so that each ends at the solution and not one step short of it. The second run gets the
// first one's options except -s and -n: the simulated observations and the approximate values
// stand in the written file, and computing them again would replace what was written.
//
// Unknowns are matched by name, not by index: the input form writes the records in its own
// order (groups, points, parameters, then the observations with their set-ups), so the
// unknowns are numbered differently the second time. Set-ups are matched by their point and
// their rank among the set-ups on that point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/derived_figures.h"
#include "engine/unknown_accuracy.h"
#include "report/report.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

struct Estimate {
  double value = 0.0;
  double sigma = 0.0;
};

struct Adjusted {
  int exit_code = -1;
  bool robust_only = false;  // L1 or L-infinity alone: no accuracies
  std::string errors;
  std::map<std::string, Estimate> unknowns;  // by table, name and component
  double s0 = 0.0;
  std::string input_form;
};

void collect_unknowns(Run& run, Adjusted& a) {
  NetworkTables& t = run.tables;
  const UnknownAccuracy accuracy = run.accuracy();
  auto put = [&](const std::string& key, int index, double value) {
    if (index >= 0) a.unknowns[key] = {value, unknown_sigma(accuracy, index)};
  };
  auto each = [&](const std::string& word, const std::string& name, const int* unknown, const double* value,
                  int n) {
    for (int k = 0; k < n; ++k) put(word + " " + name + " " + std::to_string(k), unknown[k], value[k]);
  };
  table_for_each(t.PUNKT, [&] {
    const PointRecord p = t.PUNKT.record;
    const double values[2] = {p.north, p.east};
    each("P", point_name(t, p.id), p.unknown, values, 2);
  });
  table_for_each(t.HOEHEN, [&] {
    const HeightRecord h = t.HOEHEN.record;
    each("H", point_name(t, h.id), h.unknown, &h.height, 1);
  });
  table_for_each(t.PKTXY, [&] {
    const Point3dRecord p = t.PKTXY.record;
    const double values[3] = {p.x, p.y, p.z};
    each("K", point_name(t, p.id), p.unknown, values, 3);
  });
  std::vector<SystemRecord> systems;
  table_for_each(t.SYSTEM, [&] { systems.push_back(t.SYSTEM.record); });
  for (const SystemRecord& s : systems) {
    if (s.point_table < 0) continue;
    const std::string system = point_name(t, s.name);
    table_for_each(system_point_table(t, s.point_table), [&] {
      const Point3dRecord p = t.PKTXY.record;
      const double values[3] = {p.x, p.y, p.z};
      each("K " + system, point_name(t, p.id), p.unknown, values, 3);
    });
  }
  std::map<std::string, int> setups_on;
  table_for_each(t.STDPKTE, [&] {
    const StationRecord s = t.STDPKTE.record;
    const std::string point = point_name(t, s.point);
    const double values[2] = {s.orientation, s.instrument_height};
    each("S", point + "#" + std::to_string(setups_on[point]++), s.unknown, values, 2);
  });
  table_for_each(t.PARAM, [&] {
    const ParameterRecord p = t.PARAM.record;
    each("p", parameter_name(t, p.name), p.unknown, p.value, p.count);
  });
  table_for_each(t.PAPPROX, [&] {
    const DistanceMeterRecord d = t.PAPPROX.record;
    each("a", parameter_name(t, d.name), d.unknown, d.value, 5);
  });
  table_for_each(t.ACHSFEHLER, [&] {
    const AxisErrorRecord c = t.ACHSFEHLER.record;
    each("c", parameter_name(t, c.name), c.unknown, c.value, 5);
  });
  table_for_each(t.ZYKLAP, [&] {
    const CyclicErrorRecord z = t.ZYKLAP.record;
    each("z", parameter_name(t, z.name), z.unknown, z.value, 7);
  });
  table_for_each(t.TRANS, [&] {
    const TransformationRecord r = t.TRANS.record;
    each("T", point_name(t, r.name), r.unknown, r.value, 12);
  });
  table_for_each(t.CAM, [&] {
    const CameraRecord c = t.CAM.record;
    each("C", parameter_name(t, c.name), c.unknown, c.value, 12);
  });
  table_for_each(t.ELLI, [&] {
    const EllipsoidRecord e = t.ELLI.record;
    const double values[2] = {e.ellipsoid.a, e.ellipsoid.b};
    each("e", point_name(t, e.name), e.unknown, values, 2);
  });
}

// The run's input form, with the flags the run's own report would have.
std::string input_form(Run& run) {
  const RunOptions& o = run.options;
  const bool robust_only = !o.adjust && (o.l1 || o.linf || o.snooping);
  std::FILE* out = std::tmpfile();
  write_report(run, out,
               {.report_form = false, .adjusted = o.adjust || robust_only, .robust_only = robust_only},
               compute_derived_figures(run));
  std::string form = testing::read_stream(out);
  std::fclose(out);
  return form;
}

Adjusted adjust(const std::string& path, std::vector<std::string> options) {
  options.insert(options.begin(), {"-v", "-i10", "-I1e-20,1e-20"});
  Adjusted a;
  testing::StageRun run = testing::run_stages(path, options, [&](Run& current) {
    collect_unknowns(current, a);
    a.s0 = current.engine.sigma0_hat;
    a.robust_only = !current.options.adjust && (current.options.l1 || current.options.linf);
    a.input_form = input_form(current);
  });
  a.exit_code = run.exit_code;
  a.errors = run.error_file;
  return a;
}

// The examples and what each needs on every run: a network whose new points are not given
// must compute them (-n).
struct Example {
  const char* file;
  std::vector<std::string> always;
};

const Example kExamples[] = {
    {"bedingung.mka", {}},      {"formen.mka", {}},    {"kalibrierung.mka", {}}, {"kamera.mka", {}},
    {"lokal_bau.mka", {}},      {"messlinie.mka", {}}, {"netz2d.mka", {}},       {"netz2d_frei.mka", {}},
    {"netz2d_neu.mka", {"-n"}}, {"netz3d.mka", {}},    {"nivellement.mka", {}},
};

// The option sets that change what the report holds: the least-squares adjustment, the free
// network under total and partial trace, data snooping, the L1 norm alone (a report without
// accuracies), simulated observations, approximate values and variance components.
const std::vector<std::string> kOptionSets[] = {
    {"-a"}, {"-a", "-f"}, {"-a", "-ft"}, {"-a", "-d"}, {"-l"}, {"-a", "-s"}, {"-a", "-n"}, {"-a", "-V"},
};

// Small networks of what the examples do not hold, each read back after -a and after -d (the
// function listing and deleted observations are written in both): a point in ".noprint",
// deleted observations and functions each with a target height, a network scale and remarks of
// their own, which the input form writes as settings lines; a distance-meter set with a chain
// of cyclic-error sets, which its records name after their values; and correlated
// observations ('q' rows), with deleted observations and a function among them.
const Example kFixtures[] = {
    {"data/eingabeform_bloecke.mka", {}},
    {"data/eingabeform_zyklisch.mka", {}},
    {"data/korreliert.mka", {}},
    {"data/korreliert_inaktiv.mka", {}},
};

const std::vector<std::string> kFixtureOptionSets[] = {{"-a"}, {"-a", "-d"}};

// A free spatial network (points with heights; directions, zenith angles, slope distances),
// read back under total and partial trace: the datum's rotation, tilts and scale are taken where
// the network is linearised, so read back from its adjusted coordinates it keeps its sigmas.
const Example kFreeFixtures[] = {{"data/netz3d_frei.mka", {}}};

const std::vector<std::string> kFreeOptionSets[] = {{"-a", "-f"}, {"-a", "-ft"}};

// Pairs that are not run, and why: an option that leaves the example's network as it was would
// only repeat the case of -a, and one that the example cannot take would fail for that.
struct Skip {
  const char* file;
  const char* option;  // the last option of the set
  const char* reason;
};

constexpr const char* kNoDatumPoints =
    "no datum points: its given points hold the network, and -ft adjusts as -f and -a do";
constexpr const char* kNothingToSimulate =
    "-s simulates directions, distances and zenith angles only, and the example has none";

// -f on a network without datum points adjusts as -a does, and is run all the same: read back,
// its points must not turn into datum points. -ft adds nothing to that.
const Skip kSkips[] = {
    {"bedingung.mka", "-ft", kNoDatumPoints},
    {"formen.mka", "-ft", kNoDatumPoints},
    {"kalibrierung.mka", "-ft", kNoDatumPoints},
    {"kamera.mka", "-ft", kNoDatumPoints},
    {"lokal_bau.mka", "-ft", kNoDatumPoints},
    {"messlinie.mka", "-ft", kNoDatumPoints},
    {"netz2d.mka", "-ft", kNoDatumPoints},
    {"netz2d_neu.mka", "-ft", kNoDatumPoints},
    {"netz3d.mka", "-ft", kNoDatumPoints},
    {"nivellement.mka", "-ft", kNoDatumPoints},
    {"kamera.mka", "-s", kNothingToSimulate},
    {"messlinie.mka", "-s", kNothingToSimulate},
    {"nivellement.mka", "-s", kNothingToSimulate},
    {"netz2d_neu.mka", "-s",
     "-s simulates from the given coordinates and switches -n off, and the new points have none (ends with "
     "160)"},
    {"netz2d_neu.mka", "-n", "-n is part of every run of this example: the case is that of -a"},
    // The sum of |v| over the four directions of set-up 4 is the same for every orientation
    // between the middle two of their misclosures, so the L1 solution is not unique: the
    // simplex ends at either end of that range (1.2e-4 gon apart) as the last bits fall.
    {"netz2d.mka", "-l", "the L1 solution is not unique: set-up 4 has four directions"},
};

struct RoundTripCase {
  const Example* example;
  const std::vector<std::string>* options;
};

std::string case_name(const RoundTripCase& c) {
  std::string name = c.example->file;
  for (const std::string& o : *c.options) name += " " + o;
  return name;
}

std::ostream& operator<<(std::ostream& out, const RoundTripCase& c) { return out << case_name(c); }

template <std::size_t E, std::size_t O>
std::vector<RoundTripCase> all_cases(const Example (&examples)[E],
                                     const std::vector<std::string> (&option_sets)[O]) {
  std::vector<RoundTripCase> cases;
  for (const Example& e : examples)
    for (const std::vector<std::string>& o : option_sets) cases.push_back({&e, &o});
  return cases;
}

std::string example_path(const std::string& file) {
  if (file.rfind("data/", 0) == 0) return std::string(QUAVI_EXPECTED) + file.substr(4);
  return std::string(QUAVI_EXAMPLES) + "/" + file;
}

template <std::size_t N>
const Skip* skip_of(const RoundTripCase& c, const Skip (&skips)[N]) {
  for (const Skip& s : skips)
    if (std::string(s.file) == c.example->file && std::string(s.option) == c.options->back()) return &s;
  return nullptr;
}

double tolerance(double value) { return 1e-9 * std::max(1.0, std::fabs(value)); }

class InputFormRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(InputFormRoundTrip, ReadsBackToTheSameAdjustment) {
  const RoundTripCase& c = GetParam();
  if (const Skip* s = skip_of(c, kSkips)) GTEST_SKIP() << s->reason;
  std::vector<std::string> options = c.example->always;
  options.insert(options.end(), c.options->begin(), c.options->end());
  Adjusted first = adjust(example_path(c.example->file), options);
  ASSERT_EQ(first.exit_code, 0) << first.errors;
  ASSERT_FALSE(first.unknowns.empty());

  const std::string path = testing::scratch_dir("round_trip") + "/input_form.mka";
  testing::write_file(path, first.input_form);
  SCOPED_TRACE("input form read back: " + path);
  std::vector<std::string> again_options;
  for (const std::string& o : options)
    if (o.rfind("-s", 0) != 0 && o.rfind("-n", 0) != 0) again_options.push_back(o);
  Adjusted again = adjust(path, again_options);
  ASSERT_EQ(again.exit_code, 0) << again.errors << "\n" << first.input_form;

  for (const auto& [key, e] : first.unknowns) {
    auto found = again.unknowns.find(key);
    ASSERT_NE(found, again.unknowns.end()) << key << " is no unknown when read back";
    EXPECT_NEAR(found->second.value, e.value, tolerance(e.value)) << key;
    // An L1 estimate has no accuracies (the report prints none): the cofactors left over from
    // the pre-adjustment belong to where that started.
    if (!first.robust_only) {
      EXPECT_NEAR(found->second.sigma, e.sigma, tolerance(e.sigma)) << key << ": standard deviation";
    }
  }
  EXPECT_EQ(again.unknowns.size(), first.unknowns.size());
  EXPECT_NEAR(again.s0, first.s0, 1e-9 * first.s0);
}

std::string test_name(const ::testing::TestParamInfo<RoundTripCase>& info) {
  std::string name;
  for (char ch : case_name(info.param)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, InputFormRoundTrip, ::testing::ValuesIn(all_cases(kExamples, kOptionSets)),
                         test_name);
INSTANTIATE_TEST_SUITE_P(Fixtures, InputFormRoundTrip,
                         ::testing::ValuesIn(all_cases(kFixtures, kFixtureOptionSets)), test_name);
INSTANTIATE_TEST_SUITE_P(FreeFixtures, InputFormRoundTrip,
                         ::testing::ValuesIn(all_cases(kFreeFixtures, kFreeOptionSets)), test_name);

}  // namespace
}  // namespace quavi
