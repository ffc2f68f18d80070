// Template outputs through whole runs. The adjusted example network netz3d fills a template
// with every point and height component; each value must be the independent adjustment's
// (tools/independent_adjustment.py) and round to what the report prints. A run that ends in
// a template (a point without its record, a missing template) leaves no output file, not even
// a part of one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/in_process_run.h"
#include "support/independent_results.h"

namespace quavi {
namespace {

using testing::files_in;
using testing::read_file;
using testing::read_independent_results;
using testing::run_with_report;
using testing::scratch_dir;
using testing::write_file;

// The input file `example` with a ".Modell" line for `template_text` added, in a fresh folder.
struct TemplateRun {
  std::string dir;
  testing::ReportRun run;
  std::string output;
};

TemplateRun run_template(const std::string& example, const std::string& template_text, bool write_template,
                         const std::vector<std::string>& options) {
  TemplateRun t;
  t.dir = scratch_dir("template_run");
  const std::string input = t.dir + "/netz.mka";
  write_file(input, read_file(std::string(QUAVI_EXAMPLES) + "/" + example) + ".Modell File=" + t.dir +
                        "/netz.tpl Output=" + t.dir + "/netz.out\n");
  if (write_template) write_file(t.dir + "/netz.tpl", template_text);
  t.run = run_with_report(input, options);
  t.output = read_file(t.dir + "/netz.out");
  return t;
}

// The report's printed value of a point: the column `column` (1 = first coordinate) of the
// line of `name` in the section after the header line that begins with `header`.
double report_value(const std::string& report, const std::string& header, const std::string& name, int column) {
  std::istringstream lines(report.substr(report.find(header)));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && !line.empty() && line[0] != ';') {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first != name) continue;
    double value = 0.0;
    for (int k = 0; k < column; ++k) words >> value;
    return value;
  }
  ADD_FAILURE() << "no report line for " << name << " after " << header;
  return NAN;
}

TEST(TemplateRuns, AdjustedPointsAndHeightsAreTheIndependentOnesAsTheReportRoundsThem) {
  const auto expected = read_independent_results(QUAVI_EXPECTED, "netz3d");
  const char* const points[] = {"3", "4", "5", "6"};
  std::string text;
  for (const char* p : points) {
    text += std::string("$(P(") + p + ").pnr) $(P(" + p + ").ho) $(P(" + p + ").re) $(H(" + p + ").hoe) $(-H(" + p +
            ").hoe) $(P(" + p + ").pc)\n";
  }
  TemplateRun t = run_template("netz3d.mka", text, true, {"-a", "-i"});
  ASSERT_EQ(t.run.exit_code, 0) << t.run.errors;
  std::istringstream lines(t.output);
  for (const char* p : points) {
    std::string name, code;
    double north = 0, east = 0, height = 0, minus_height = 0;
    lines >> name >> north >> east >> height >> minus_height >> code;
    EXPECT_EQ(name, p);
    EXPECT_EQ(code, "\"\"");  // the example's points have no code
    const double want[3] = {expected.value.at(std::string("P ") + p + " 0"), expected.value.at(std::string("P ") + p + " 1"),
                            expected.value.at(std::string("H ") + p + " 0")};
    // Six decimals: the adjustment converged to well below their last digit.
    EXPECT_NEAR(north, want[0], 1.5e-6) << p;
    EXPECT_NEAR(east, want[1], 1.5e-6) << p;
    EXPECT_NEAR(height, want[2], 1.5e-6) << p;
    EXPECT_EQ(minus_height, -height) << p;
    EXPECT_NEAR(north, report_value(t.run.report, ";Punktnummer         Hoch/X", p, 1), 0.5e-4 + 1e-9) << p;
    EXPECT_NEAR(east, report_value(t.run.report, ";Punktnummer         Hoch/X", p, 2), 0.5e-4 + 1e-9) << p;
    EXPECT_NEAR(height, report_value(t.run.report, ";Punktnummer          Hoehe", p, 1), 0.5e-6 + 1e-9) << p;
  }
}

TEST(TemplateRuns, RunEndingInATemplateLeavesNoOutputFile) {
  struct Case {
    const char* name;
    bool write_template;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {"point without record", true, 17, "E0017 : Key="},
      {"missing template", false, 28, "E0028 : '"},
  };
  for (const Case& c : cases) {
    TemplateRun t = run_template("netz2d.mka", "Anfang $(P(3).re)\n$(P(99).re)\n", c.write_template, {"-a"});
    EXPECT_EQ(t.run.exit_code, c.exit_code) << c.name;
    EXPECT_NE(t.run.errors.find(c.message), std::string::npos) << c.name << "\n" << t.run.errors;
    // Only the input and the template: neither the output nor a temporary file of it.
    std::vector<std::string> files = files_in(t.dir);
    for (const std::string& f : files) EXPECT_TRUE(f == "netz.mka" || f == "netz.tpl") << c.name << ": " << f;
  }
}

TEST(TemplateRuns, UnreadableVariableIsCopiedAndNamedWhileTheRunGoesOn) {
  TemplateRun t = run_template("netz2d.mka", "A $(P(3).ost) B $(P(3).re)\n", true, {"-a", "-i"});
  ASSERT_EQ(t.run.exit_code, 0) << t.run.errors;
  const auto expected = read_independent_results(QUAVI_EXPECTED, "netz2d");
  ASSERT_EQ(t.output.substr(0, 17), "A $(P(3).ost) B 2");
  EXPECT_NEAR(std::atof(t.output.c_str() + 16), expected.value.at("P 3 1"), 1.5e-6);
  EXPECT_NE(t.run.errors.find("W0211 : Vorlage '" + t.dir + "/netz.tpl' Zeile 1: '$(P(3).ost)' ist weder Variable"),
            std::string::npos)
      << t.run.errors;
}

}  // namespace
}  // namespace quavi
