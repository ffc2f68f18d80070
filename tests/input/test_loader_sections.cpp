// The file structure as the loader reads it: initial section, comment blocks, one-line
// directives, block flags closed by any ".End", unknown keywords, record words in foreign
// sections, trailing comments, settings lines and the section stack. Each case is a small
// input text loaded in-process; what it shows is read back from the tables and lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "input/directives.h"
#include "input/loader.h"
#include "input/records.h"
#include "input/settings.h"
#include "loader_support.h"
#include "support/test_network.h"
#include "support/test_options.h"

namespace quavi {
namespace {
using namespace quavi::testing;

using testing::LoadOutcome;
using testing::load_text;
using testing::reset_for_load;

// The 2D point `name`, or nullptr when the input defined none.
const PointRecord* point(const char* name) {
  // The name is looked up in NAMENX before intern_point_name is called, so a name the input never
  // used returns nullptr here. The pointer returned below is PUNKT's one `record` member, not a
  // copy per point, so each check reads through it straight after the call.
  NetworkTables& t = network_tables();
  if (!table_find_key(t.NAMENX, name)) return nullptr;
  int id = intern_point_name(name);
  if (!table_find(t.PUNKT, id)) return nullptr;
  return &t.PUNKT.record;
}

// Observation number `n` (input order).
const ObservationRecord& observation(int n) {
  // Numbers start at 0 and follow input order. In the .notdeletable case the first Ho line is
  // observation(0).
  table_find_or_fail(network_tables().MWERT, n);
  return network_tables().MWERT.record;
}

// `input` is a whole file text. `check` receives the outcome once that text has been loaded.
// `name` is only a label for test output.
struct SectionCase {
  const char* name;
  const char* input;
  std::function<void(const LoadOutcome&)> check;
};

// Every text holds at least one observation line, else the load ends with message 158.
const SectionCase kCases[] = {
    {"without .Datumspunkte the file starts in section 7",
     "P 1 00 100.00 200.00\nHo 1 100.00\n",
     [](const LoadOutcome& o) {
       // No .Datumspunkte appears anywhere, so point 1 is read in section 7 and its datum flag is
       // 1.
       ASSERT_EQ(o.exit_code, 0);
       ASSERT_TRUE(point("1"));
       EXPECT_EQ(point("1")->datum, 1);
     }},
    {"a .Datumspunkte line anywhere makes it start in section 0",
     "P 1 00 100.00 200.00\n.Datumspunkte\nP 2 00 10.00 20.00\n.End\nHo 1 100.00\n",
     [](const LoadOutcome& o) {
       // The .Datumspunkte line comes after point 1, yet point 1 already gets datum 0. So the
       // start section depends on the whole text, not on what precedes a line.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_EQ(point("1")->datum, 0);
       EXPECT_EQ(point("2")->datum, 1);
     }},
    {"records inside a comment block are ignored",
     ".Kommentar\nP 3 00 1.00 2.00\n.End\nP 4 00 10.00 20.00\nHo 4 10.00\n",
     [](const LoadOutcome& o) {
       // Point 3 sits between .Kommentar and its .End, so it never reaches the tables. Point 4
       // after the .End does.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_FALSE(point("3"));
       EXPECT_TRUE(point("4"));
     }},
    {"a keyword inside a comment makes lines count again until the comment's .End",
     "/* old\n.Beobachtungen\nP 5 00 1.00 2.00\n*/\nP 6 00 1.00 2.00\nHo 6 10.00\n",
     [](const LoadOutcome& o) {
       ASSERT_EQ(o.exit_code, 0);
       ASSERT_TRUE(point("5"));
       EXPECT_EQ(point("5")->datum, 0);  // read in .Beobachtungen
       ASSERT_TRUE(point("6"));
       EXPECT_EQ(point("6")->datum, 1);  // the */ closed the comment's entry: back in section 7
     }},
    {"a word beginning with .End closes a comment",
     ".REM\nP 7 00 1.00 2.00\n.Ende der Bemerkung\nP 8 00 1.00 2.00\nHo 8 10.00\n",
     [](const LoadOutcome& o) {
       // Matching is by prefix, so ".Ende der Bemerkung" acts as .End and closes the .REM block
       // before point 8.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_FALSE(point("7"));
       EXPECT_TRUE(point("8"));
     }},
    {".Modell needs no .End; a following .End closes the enclosing section",
     ".Beobachtungen\n.Modell File=t.tpl Output=t.out Typ=VRML\n.End\nP 9 00 1.00 2.00\nHo 9 10.00\n",
     [](const LoadOutcome& o) {
       // .Modell pushes no section. The following .End therefore pops .Beobachtungen, which the
       // datum flag of point 9 shows.
       ASSERT_EQ(o.exit_code, 0);
       ASSERT_EQ(directives().templates.size(), 1u);
       EXPECT_EQ(directives().templates[0].template_name, "t.tpl");
       EXPECT_EQ(directives().templates[0].output_name, "t.out");
       EXPECT_EQ(directives().templates[0].kind, template_VRML);
       EXPECT_EQ(point("9")->datum, 1);  // section 7 again, not .Beobachtungen
     }},
    {".Modell defaults and an unknown Typ",
     ".Modell Typ=xyz ; File=not.read\n.Modell\nHo 1 10.00\n",
     [](const LoadOutcome& o) {
       // In the first line Typ=xyz gives template_other, and the ';' hides File=, so the default
       // name remains. The bare second .Modell keeps template_unknown and the default output name.
       ASSERT_EQ(o.exit_code, 0);
       ASSERT_EQ(directives().templates.size(), 2u);
       EXPECT_EQ(directives().templates[0].template_name, "quavi.modell");
       EXPECT_EQ(directives().templates[0].kind, template_other);
       EXPECT_EQ(directives().templates[1].output_name, "quavi.modell.out");
       EXPECT_EQ(directives().templates[1].kind, template_unknown);
     }},
    {".notdeletable is closed by the .End of a section opened inside it",
     ".notdeletable\n.Beobachtungen\nHo 1 10.00\n.End\nHo 1 11.00\n.End\nHo 1 12.00\n",
     [](const LoadOutcome& o) {
       // All three Ho lines are on point 1. Only the first, inside .Beobachtungen, is marked
       // non-deletable. The .End of .Beobachtungen clears the flag, so the line before the outer
       // .End already gets 1.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_EQ(observation(0).deletable, 0);
       EXPECT_EQ(observation(1).deletable, 1);
       EXPECT_EQ(observation(2).deletable, 1);
     }},
    {".noprint is closed by any .End",
     ".noprint\n.Unbekannte\nP 10 00 1.00 2.00\n.End\nP 11 00 1.00 2.00\nHo 10 10.00\n",
     [](const LoadOutcome& o) {
       // The .End of .Unbekannte ends .noprint, so point 10 carries the flag and point 11 does
       // not.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_EQ(point("10")->noprint, 1);
       EXPECT_EQ(point("11")->noprint, 0);
     }},
    {"a misspelt keyword gets warning 58 citing its line; a word without dot gets 168",
     "Ho 1 10.00\n; comment\n\n.Beobachtungen\nHo 1 11.00\nUnbekannte\n.Unbekant\n",
     [](const LoadOutcome& o) {
       // Bracketed line numbers count blank and ';' lines too, which is why the two unknown lines
       // are 6 and 7. The message is matched byte for byte, including its escaped byte.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_EQ(o.warnings, 2);
       EXPECT_NE(o.error_text.find("W0168 [   6]: Zeile nicht verstanden und \xFC" "bergangen: 'Unbekannte'."),
                 std::string::npos)
           << o.error_text;
       EXPECT_NE(o.error_text.find("W0058 [   7]: unbekannter Abschnitt '.Unbekant'."), std::string::npos)
           << o.error_text;
     }},
    {"record words are read inside .Plot, settings lines there are plot settings",
     ".Plot\nP 12 00 1.00 2.00\nSymbols = 0\nSelection = 12 13\nSelection = 13\n.End\nHo 12 10.00\n",
     [](const LoadOutcome& o) {
       // A later Selection line replaces the earlier one rather than adding to it. Entries are
       // stored as point ids, and point_name turns them back into names.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_TRUE(point("12"));
       EXPECT_FALSE(plot_settings().symbols);
       ASSERT_EQ(plot_settings().selection.size(), 1u);
       EXPECT_STREQ(point_name(plot_settings().selection[0]), "13");
     }},
    {"a ';' ends a record",
     "P 14 00 100.0 200.0 ; old values 1 2\nHo 14 10.00\n",
     [](const LoadOutcome& o) {
       // Everything after ';' is dropped, so "1 2" is not read as more fields and the code keeps
       // its unset value -1.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_DOUBLE_EQ(point("14")->north, 100.0);
       EXPECT_DOUBLE_EQ(point("14")->east, 200.0);
       EXPECT_EQ(point("14")->code, -1);
     }},
    {"a line with = in a settings section is a settings line, not a record",
     ".Ausgleichung\nP 15 00 1.00 2.00 = x\nProjekt = \"Nord\"\n.End\nHo 1 10.00\n",
     [](const LoadOutcome& o) {
       // In .Ausgleichung a line containing '=' goes to the settings reader, so P 15 never becomes
       // a point. The quotes stay part of the project value.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_FALSE(point("15"));
       EXPECT_EQ(settings().project, "\"Nord\"");
     }},
    {"a general setting outside the settings sections ends the run with 163",
     ".Unbekannte\nProjekt = \"Nord\"\n.End\nHo 1 10.00\n",
     [](const LoadOutcome& o) {
       // With exit code 163 the setting is not applied, and the project keeps its empty value.
       ASSERT_EQ(o.exit_code, 163);
       EXPECT_EQ(settings().project, "");
     }},
    {"residual lists, correlation lists and commands",
     ".Residuen Output=r.out Select=Bad.S Mode=Multi\n.Residuen Select=S(x) Mode=single\n"
     ".Residuen\n.Korrelation\nOutput = k.out more\nSelect = P(1).ho P(2).re\nSelect = T[A]\n.End\n"
     ".Korrelation\n.End\n.Command\nCommand =  echo hi > x.txt\n.End\n.Command\n.End\nHo 1 10.00\n",
     [](const LoadOutcome& o) {
       // The first .Residuen (Mode=Multi) gives kind 2 and mode 0. Mode=single gives -1 and -1
       // together with the default file name. A bare .Residuen leaves kind unset. "Output = k.out
       // more" keeps only the first word. Select lines accumulate (2 + 1 = 3). An empty
       // .Korrelation gets no default file name. Text after "Command =" is kept as written, with
       // its leading blanks, and an empty .Command block still adds an entry.
       ASSERT_EQ(o.exit_code, 0);
       const Directives& d = directives();
       ASSERT_EQ(d.residual_lists.size(), 3u);
       EXPECT_EQ(d.residual_lists[0].file_name, "r.out");
       EXPECT_EQ(d.residual_lists[0].selection, "Bad.S");
       EXPECT_EQ(d.residual_lists[0].kind, 2);
       EXPECT_EQ(d.residual_lists[0].mode, 0);
       EXPECT_EQ(d.residual_lists[1].file_name, "quavi.residuen.out");
       EXPECT_EQ(d.residual_lists[1].kind, -1);
       EXPECT_EQ(d.residual_lists[1].mode, -1);
       EXPECT_EQ(d.residual_lists[2].kind, kResidualKindUnset);
       ASSERT_EQ(d.correlation_lists.size(), 2u);
       EXPECT_EQ(d.correlation_lists[0].file_name, "k.out");
       ASSERT_EQ(d.correlation_lists[0].selections.size(), 3u);
       EXPECT_EQ(d.correlation_lists[0].selections[1], "P(2).re");
       EXPECT_EQ(d.correlation_lists[0].selections[2], "T[A]");
       EXPECT_EQ(d.correlation_lists[1].file_name, "");
       ASSERT_EQ(d.commands.size(), 2u);
       EXPECT_EQ(d.commands[0], "  echo hi > x.txt");
       EXPECT_EQ(d.commands[1], "");
     }},
    {"relative confidence ellipses need two names",
     "Ho 1 10.00\n.Funktionen\nRelativeKonfidenzellipse = A1 B2\nRelativeKonfidenzellipse = A1\n.End\n",
     [](const LoadOutcome& o) {
       ASSERT_EQ(o.exit_code, 0);
       ASSERT_EQ(directives().relative_ellipses.size(), 1u);
       EXPECT_EQ(directives().relative_ellipses[0].first_name, "A1");
       EXPECT_EQ(directives().relative_ellipses[0].second_name, "B2");
       EXPECT_NE(o.error_text.find("W0138 [   4]"), std::string::npos) << o.error_text;
     }},
    {"observations in .Funktionen and .del are inactive",
     "Ho 1 10.00\n.Funktionen\nHo 1 11.00\n.End\n.del\nHo 1 12.00\n.End\n",
     [](const LoadOutcome& o) {
       // The first Ho, outside both sections, stays active. The one in .del is additionally marked
       // deleted.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_EQ(observation(0).inactive, 0);
       EXPECT_EQ(observation(1).inactive, 1);
       EXPECT_EQ(observation(2).inactive, 1);
       EXPECT_EQ(observation(2).deleted, 1);
     }},
    {".VRML scale",
     ".VRML\nScale = 2.0 3.0\n.End\nHo 1 10.00\n",
     [](const LoadOutcome& o) {
       // Only two factors are given, so the third keeps 1.0.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_EQ(scene_settings().scale[0], 2.0);
       EXPECT_EQ(scene_settings().scale[1], 3.0);
       EXPECT_EQ(scene_settings().scale[2], 1.0);
     }},
    {"no observations: message 158",
     "P 1 00 1.00 2.00\n.Funktionen\nHo 1 10.00\n",
     [](const LoadOutcome& o) { EXPECT_EQ(o.exit_code, 158); }},
    {"a DOS line end reads as a plain one",
     "EinheitWinkel = deg\r\nHo 1 10.00\r\n",
     [](const LoadOutcome& o) {
       // The trailing CR is discarded, so "deg" is recognised and sets angle unit 1.
       ASSERT_EQ(o.exit_code, 0);
       EXPECT_EQ(settings().angle_unit, 1);
     }},
};

// Lets googletest show the case's name, not its raw bytes, in failure output.
void PrintTo(const SectionCase& c, std::ostream* out) { *out << c.name; }

class LoaderSections : public ::testing::TestWithParam<SectionCase> {
 protected:
  // Clears the loader's global tables even when an ASSERT has ended the check early, so the next
  // case starts empty.
  void TearDown() override { reset_for_load(); }
};

TEST_P(LoaderSections, LoadsAsTheFileStructureSays) {
  // Resetting before the load as well keeps any state left by other suites out of this case.
  reset_for_load();
  LoadOutcome outcome = load_text(GetParam().input, "sections");
  GetParam().check(outcome);
}

// Cases are named by index, because the descriptive names contain spaces that test names may not
// hold.
INSTANTIATE_TEST_SUITE_P(Cases, LoaderSections, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SectionCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST(LoaderKeywords, FirstEntryWithAPrefixAlternativeWins) {
  EXPECT_EQ(find_section_keyword(".Endung"), section_End);
  EXPECT_EQ(find_section_keyword("/**"), section_Kommentar);
  EXPECT_EQ(find_section_keyword("*/"), section_End);
  EXPECT_EQ(find_section_keyword(".delete"), section_del);
  EXPECT_EQ(find_section_keyword(".REMARK"), section_Kommentar);
  EXPECT_EQ(find_section_keyword(".Plotter"), section_Plot);
  EXPECT_EQ(find_section_keyword(".Unbekant"), -1);
  EXPECT_EQ(find_section_keyword(".end"), section_End);
  EXPECT_EQ(find_section_keyword("Unbekannte"), -1);
}

}  // namespace
}  // namespace quavi

namespace quavi {
namespace {
using namespace quavi::testing;

// Options -V and -T set the test probabilities before the file is read; the file's keys win.
TEST(LoaderSettings, TestProbabilitiesFromOptionsUnlessTheFileSetsThem) {
  // The settings text is prepended to this two-line network, so each case still holds the
  // observation the load needs.
  const std::string network = "P 1 00 1000.000 2000.000\nHo 1 1000.000\n";
  struct Case {
    const char* text;
    double ftest_percent, ttest_percent;
    double ftest_alpha, ttest_alpha;
  } cases[] = {
      {"", 1.0, 10.0, 0.01, 0.10},
      {"FTestAlpha = 2.5\n", 1.0, 10.0, 0.025, 0.10},
      {"TTestAlpha = 0.1\n", 5.0, 5.0, 0.05, 0.001},
  };
  for (const Case& c : cases) {
    testing::reset_for_load();
    // The options hold fractions, so percentages are divided by 100. Where the file sets a key,
    // the file's value read as a percent wins: FTestAlpha = 2.5 gives 0.025, and TTestAlpha = 0.1
    // gives 0.001.
    options().ftest_alpha = c.ftest_percent / 100.0;
    options().ttest_alpha = c.ttest_percent / 100.0;
    testing::LoadOutcome outcome = testing::load_text(std::string(c.text) + network, "alpha");
    ASSERT_EQ(outcome.exit_code, 0) << outcome.error_text;
    EXPECT_DOUBLE_EQ(settings().ftest_alpha, c.ftest_alpha) << c.text;
    EXPECT_DOUBLE_EQ(settings().ttest_alpha, c.ttest_alpha) << c.text;
  }
  // This test has no fixture TearDown, so it resets the input state itself.
  reset_input_state();
}

}  // namespace
}  // namespace quavi
