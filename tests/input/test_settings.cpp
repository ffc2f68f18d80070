// Settings lines: recognition, every general key's reading rule, the plot keys' looser rules
// and the scene scale. Each case is a line as the input file gives it, read by the same two
// steps the loader takes (recognise the line, apply it by key).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "base/messages.h"
#include "input/pattern_helpers.h"
#include "input/settings.h"
#include "store/network_tables.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

// Gives each test open network tables and default settings, and resets again on the way out so one
// test's values never reach the next. reset_settings takes the F and t test probabilities (see the
// last test), so both are 0.05 here.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    open_network_tables();
    reset_settings(0.05, 0.05);
  }
  void TearDown() override {
    close_network_tables();
    reset_settings(0.05, 0.05);
  }
};

// Runs the loader's two steps on one line: recognise it, then apply it by the key found.
// ASSERT_TRUE in a void helper only leaves the helper, so an unrecognised line records a failure
// and the calling loop goes on. `number` is the input line number, which remarks keep (see
// RemarksAppendOnlyWithAQuotedText).
void apply_general_line(const std::string& line, long number = 1) {
  std::optional<SettingsLine> setting = read_settings_line(line);
  ASSERT_TRUE(setting) << line;
  // An unknown or wrongly cased key ("Projekkt", "projekt") changes nothing, which the cases show
  // by expecting an empty project text.
  apply_general_setting(find_general_key(setting->key), setting->value, number);
}

// The raw key text goes straight to apply_plot_setting. A key it does not handle ("PaperSize")
// leaves every plot value as reset, e.g. text_size stays 12.
void apply_plot_line(const std::string& line) {
  std::optional<SettingsLine> setting = read_settings_line(line);
  ASSERT_TRUE(setting) << line;
  apply_plot_setting(setting->key, setting->value);
}

// A case checks either a number through `field`, or, when `text` is non-null, the project text;
// `field` is nullptr for the text cases and is never called for them.
struct GeneralCase {
  const char* name;
  const char* line;
  std::function<double(const Settings&)> field;  // texts compare through `text`
  double expected;
  const char* text;  // expected text for text keys, nullptr otherwise
};

// Returns a std::string, so EXPECT_EQ compares contents rather than the pointer of the expected
// text.
std::string project(const Settings& s) { return s.project; }

// Expected values follow from the reading rules by hand: a number is the value's first word
// written as a decimal number (single digits, integers and exponents included); texts need
// double quotes and keep them; enumerations and flags compare exactly.
const GeneralCase kGeneralCases[] = {
    {"text without quotes stores nothing", "Projekt = Netz Nord", nullptr, 0, ""},
    {"text keeps its quotes", "Projekt = \"Netz Nord\"", nullptr, 0, "\"Netz Nord\""},
    {"empty quotes are no text", "Projekt = \"\"", nullptr, 0, ""},
    {"text from the first quoted part", "Projekt = x \"A\" \"B\"", nullptr, 0, "\"A\""},
    {"seven digits", "Erdradius = 6370000", [](const Settings& s) { return s.earth_radius; }, 6370000.0, nullptr},
    {"single digit is a number", "t = 2", [](const Settings& s) { return s.target_height; }, 2.0, nullptr},
    {"two digits with point", "t = 2.0", [](const Settings& s) { return s.target_height; }, 2.0, nullptr},
    {"leading zero", "t = 05", [](const Settings& s) { return s.target_height; }, 5.0, nullptr},
    {"negative fraction", "t = -0.5", [](const Settings& s) { return s.target_height; }, -0.5, nullptr},
    {"exponent", "t = 1e-3", [](const Settings& s) { return s.target_height; }, 0.001, nullptr},
    {"mantissa and exponent", "Traegerwellenlaenge = 1.5e-3",
     [](const Settings& s) { return s.carrier_wavelength; }, 0.0015, nullptr},
    {"a comment after the number", "t = 1.25;Tafel", [](const Settings& s) { return s.target_height; }, 1.25, nullptr},
    {"tab before the number", "t =\t1.5", [](const Settings& s) { return s.target_height; }, 1.5, nullptr},
    {"azimuth range", "KonfidenzBereichAzimut = 250.5",
     [](const Settings& s) { return s.confidence_azimuth; }, 250.5, nullptr},
    {"deg", "EinheitWinkel = deg", [](const Settings& s) { return s.angle_unit; }, 1, nullptr},
    {"altgrad", "EinheitWinkel = altgrad", [](const Settings& s) { return s.angle_unit; }, 2, nullptr},
    {"distance unit", "EinheitStrecke = m", [](const Settings& s) { return s.distance_unit; }, 0, nullptr},
    {"rotation", "RotationsMatrixTyp = AxisAngle", [](const Settings& s) { return s.rotation_matrix_type; }, 2, nullptr},
    {"sight model weight squared", "ZielweitenTyp = GewichtQuadrat",
     [](const Settings& s) { return s.sight_length_model; }, 4, nullptr},
    {"sight model sigma", "ZielweitenTyp = Standardabweichung, km",
     [](const Settings& s) { return s.sight_length_model; }, 0, nullptr},
    {"flag false word", "ReduktionAufReststrecke = nein", [](const Settings& s) { return s.reduce_to_rest; }, 0, nullptr},
    {"flag falsch", "BezugAufSollstrecke = falsch", [](const Settings& s) { return s.refer_to_nominal; }, 0, nullptr},
    {"covariance mode", "Kovarianzmatrix = VarianzenAusBeobachtungsgruppe",
     [](const Settings& s) { return s.covariance_matrix; }, 1, nullptr},
    {"F test percent", "FTestAlpha = 1.0", [](const Settings& s) { return s.ftest_alpha; }, 0.01, nullptr},
    {"F test single digit", "FTestAlpha = 1", [](const Settings& s) { return s.ftest_alpha; }, 0.01, nullptr},
    {"t test percent", "TTestAlpha = 10", [](const Settings& s) { return s.ttest_alpha; }, 0.10, nullptr},
    {"unknown key", "Projekkt = \"x\"", nullptr, 0, ""},
    {"keys are case-sensitive", "projekt = \"x\"", nullptr, 0, ""},
};

// Each case starts from reset settings, so earlier cases leave no trace. Worked values:
// "FTestAlpha = 1" gives 0.01 and "TTestAlpha = 10" gives 0.10, a percent divided by 100;
// "EinheitWinkel = deg" gives 1 and "altgrad" 2.
TEST_F(SettingsTest, GeneralKeysReadByTheirType) {
  for (const GeneralCase& c : kGeneralCases) {
    reset_settings(0.05, 0.05);
    apply_general_line(c.line);
    if (c.text) {
      // "Projekt = x \"A\" \"B\"" yields "\"A\"": the first quoted part, quotes kept, with the
      // word before it and the later part dropped.
      EXPECT_EQ(project(settings()), c.text) << c.name;
    } else {
      // The absolute tolerance 1e-12 is below one unit of the integer values, so "Erdradius =
      // 6370000" must be read exactly.
      EXPECT_NEAR(c.field(settings()), c.expected, 1e-12) << c.name;
    }
  }
}

// Values that the key's type cannot read end the run: 164, or 161 for a decimal comma. Each
// line's setting keeps its default.
struct UnreadableCase {
  // The line as the file gives it.
  const char* line;
  // 164 for a value of the wrong type, 161 for a decimal comma such as "t = 1,6".
  int exit_code;
};
const UnreadableCase kUnreadableCases[] = {
    {"EinheitWinkel = Gon", 164},          // enumerations compare exactly
    {"EinheitWinkel = \"deg\"", 164},      // a quoted word keeps its quotes
    {"EinheitWinkel = degree", 164},       // a prefix is no match
    {"EinheitWinkel = Grad", 164},
    {"ZielweitenTyp =", 164},
    {"ReduktionAufReststrecke = vielleicht", 164},
    {"BezugAufSollstrecke = 10", 164},
    {"t = x2", 164},
    {"t = 1.6m", 164},
    {"t = 2.0.1", 164},
    {"t = nan", 164},
    {"t = inf", 164},
    {"t = 0x10", 164},
    {"t =", 164},
    {"Erdradius = 1e999", 164},
    {"Fusspunkt =   ", 164},
    {"Netzmassstab = ,", 164},
    {"t = 1,6", 161},
    {"KonfidenzBereichAzimut = 1000,0", 161},
};

// Errors go to a temporary file and quiet mode is on, so the refused lines print nothing. A
// refused line throws RunEnd; if nothing is thrown, exit_code stays 0 and the comparison fails.
// Only angle_unit, target_height and the two flags are checked against their defaults. The other
// keys in the list, e.g. Erdradius or Fusspunkt, are not checked here.
TEST_F(SettingsTest, UnreadableValuesEndTheRun) {
  std::FILE* sink = std::tmpfile();
  set_error_stream(sink);
  set_quiet(true);
  for (const UnreadableCase& c : kUnreadableCases) {
    reset_settings(0.05, 0.05);
    int exit_code = 0;
    try {
      apply_general_line(c.line);
    } catch (const RunEnd& end) {
      exit_code = end.exit_code;
    }
    EXPECT_EQ(exit_code, c.exit_code) << c.line;
    EXPECT_EQ(settings().angle_unit, 0) << c.line;
    EXPECT_EQ(settings().target_height, 0.0) << c.line;
    EXPECT_TRUE(settings().reduce_to_rest && settings().refer_to_nominal) << c.line;
  }
  // Restores the streams in reverse order, detaching the error stream before the file is closed.
  set_quiet(false);
  set_error_stream(nullptr);
  std::fclose(sink);
}

// Only the value's first word is taken ("P17", not "rest"). The settings store a number for it,
// which point_name and parameter_name turn back into the name; this needs the tables the fixture
// opened.
TEST_F(SettingsTest, NameKeysAreInternedInTheirNameSpace) {
  apply_general_line("Fusspunkt = P17 rest");
  apply_general_line("Netzmassstab = M2");
  EXPECT_STREQ(point_name(settings().foot_point), "P17");
  EXPECT_STREQ(parameter_name(settings().scale_parameter), "M2");
}

TEST_F(SettingsTest, RemarksAppendOnlyWithAQuotedText) {
  apply_general_line("Bemerkung = \"erste\"", 4);
  apply_general_line("Bemerkung = ohne Anfuehrung", 5);
  apply_general_line("Bemerkung = \"zweite\"", 9);
  const auto& remarks = network_tables().remarks;
  ASSERT_EQ(remarks.size(), 2u);
  EXPECT_EQ(remarks[0].text, "\"erste\"");
  EXPECT_EQ(remarks[0].line, 4);
  EXPECT_EQ(remarks[1].text, "\"zweite\"");
  EXPECT_EQ(remarks[1].line, 9);
}

// The value is 3002 characters (3000 'x' plus two quotes) and is stored cut to kRemarkLength
// characters.
TEST_F(SettingsTest, LongRemarkIsCut) {
  apply_general_line("Bemerkung = \"" + std::string(3000, 'x') + "\"");
  ASSERT_EQ(network_tables().remarks.size(), 1u);
  EXPECT_EQ(network_tables().remarks[0].text.size(), static_cast<std::size_t>(kRemarkLength));
}

// Nothing resets between the values, so 6383000, the reset default, must survive all three. "nan
// inf 1e9" is refused because its first word is "nan", although a later word would read as a
// number.
TEST_F(SettingsTest, OverflowingNumberDoesNotCrash) {
  // A number beyond the range of a double, and words that strtod would take for numbers, are
  // no value for a setting: the run ends with 164 and the setting keeps its default.
  std::FILE* sink = std::tmpfile();
  set_error_stream(sink);
  set_quiet(true);
  for (const std::string& value : {std::string(400, '9'), std::string("nan inf 1e999"), std::string("nan inf 1e9")}) {
    int exit_code = 0;
    try {
      apply_general_line("Erdradius = " + value);
    } catch (const RunEnd& end) {
      exit_code = end.exit_code;
    }
    EXPECT_EQ(exit_code, 164) << value;
    EXPECT_EQ(settings().earth_radius, 6383000.0) << value;
  }
  set_quiet(false);
  set_error_stream(nullptr);
  std::fclose(sink);
}

// Flags and integers are compared as doubles, true as 1.
struct PlotCase {
  const char* line;
  std::function<double(const PlotSettings&)> field;
  double expected;
};

// Plot flags are true when "true", "1" or "wahr" occurs anywhere in the value.
const PlotCase kPlotCases[] = {
    {"Symbols = 0", [](const PlotSettings& p) { return p.symbols; }, 0},
    {"Symbols = 10", [](const PlotSettings& p) { return p.symbols; }, 1},
    {"Symbols = untrue", [](const PlotSettings& p) { return p.symbols; }, 1},
    {"Symbols = ja", [](const PlotSettings& p) { return p.symbols; }, 0},
    {"SelectionWithBorder = wahr", [](const PlotSettings& p) { return p.selection_with_border; }, 1},
    {"TextSize = 14pt", [](const PlotSettings& p) { return p.text_size; }, 14},
    {"TextSize = x", [](const PlotSettings& p) { return p.text_size; }, 12},
    {"TextColor = 99999999999999999999", [](const PlotSettings& p) { return p.text_color; }, 2147483647},
    {"StrokeWidth = 0.25", [](const PlotSettings& p) { return p.stroke_width; }, 0.25},
    {"StrokeWidth = 5", [](const PlotSettings& p) { return p.stroke_width; }, 0.1},
    {"ScaleResiduum = 20", [](const PlotSettings& p) { return p.scale_residual; }, 20},
    {"ScaleOutlier = 2.5", [](const PlotSettings& p) { return p.scale_outlier; }, 2.5},
    {"EllipseColor = 7", [](const PlotSettings& p) { return p.ellipse_color; }, 7},
    {"RelEllipseColor = 8", [](const PlotSettings& p) { return p.rel_ellipse_color; }, 8},
    {"PaperSize = A4", [](const PlotSettings& p) { return p.text_size; }, 12},
};

// A flag is true if "true", "1" or "wahr" occurs anywhere in the value, so "10" and "untrue" give
// 1 and "ja" gives 0. Numbers are looser: "14pt" gives 14, "x" keeps 12, and the 20-digit colour
// becomes 2147483647. "StrokeWidth = 5" leaves 0.1 while 0.25 is taken.
TEST_F(SettingsTest, PlotKeysReadByTheirLooserRules) {
  for (const PlotCase& c : kPlotCases) {
    reset_settings(0.05, 0.05);
    apply_plot_line(c.line);
    EXPECT_NEAR(c.field(plot_settings()), c.expected, 1e-6) << c.line;
  }
}

// Tabs and repeated spaces both separate names. The second line replaces the first list rather
// than extending it, leaving two entries, and each entry is looked up with point_name.
TEST_F(SettingsTest, EachSelectionLineReplacesTheList) {
  apply_plot_line("Selection = 1 2\t3");
  apply_plot_line("Selection = 7  8");
  const std::vector<int>& selection = plot_settings().selection;
  ASSERT_EQ(selection.size(), 2u);
  EXPECT_STREQ(point_name(selection[0]), "7");
  EXPECT_STREQ(point_name(selection[1]), "8");
}

// Calls build on one another with no reset. " 2 3" sets the first two entries and the third keeps
// 1.0. Then " 1e999 nan 4" keeps 2 and 3 in the slots of the non-finite words and still puts 4 in
// the third slot, so words count by position. Another key leaves the scale unchanged.
TEST_F(SettingsTest, SceneScaleTakesUpToThreeFiniteNumbers) {
  apply_scene_setting("Scale", " 2 3");
  EXPECT_EQ(scene_settings().scale[0], 2.0);
  EXPECT_EQ(scene_settings().scale[1], 3.0);
  EXPECT_EQ(scene_settings().scale[2], 1.0);
  apply_scene_setting("Scale", " 1e999 nan 4");
  EXPECT_EQ(scene_settings().scale[0], 2.0);
  EXPECT_EQ(scene_settings().scale[1], 3.0);
  EXPECT_EQ(scene_settings().scale[2], 4.0);
  apply_scene_setting("Other", " 9 9 9");
  EXPECT_EQ(scene_settings().scale[0], 2.0);
}

// Unlike the FTestAlpha line, these arguments are stored as given, not divided by 100. The sight
// length model returns to model_km.
TEST_F(SettingsTest, ResetTakesTheTestProbabilitiesFromTheOptions) {
  reset_settings(0.01, 0.001);
  EXPECT_EQ(settings().ftest_alpha, 0.01);
  EXPECT_EQ(settings().ttest_alpha, 0.001);
  EXPECT_EQ(settings().sight_length_model, model_km);
}

}  // namespace
}  // namespace quavi
