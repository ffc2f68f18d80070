// The option scanner: every option's syntax and defaults as one table of command lines, plus
// the comma lists, the alternatives lookup and the run header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "app/option_scan.h"
#include "base/messages.h"
#include "base/options.h"
#include "support/files.h"
#include "support/test_options.h"

namespace quavi {
namespace {

// One row of the table: the command line, the exit code expected (-1 when scan_options returns
// without throwing RunEnd), a check on the options and identity, and text the error file must
// contain.
struct ScanCase {
  const char* name;
  const char* command_line;  // blank-separated arguments after the program name
  int exit_code;             // -1: the scan completes
  std::function<void(const RunOptions&, const RunIdentity&)> check;
  const char* error_file_contains = "";
};

// Lets GoogleTest print a failing parameter by its case name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const ScanCase& c) { return out << c.name; }

struct ScanResult {
  int exit_code = -1;
  std::string error_file;
};

// Runs one command line from a clean start: fresh messages, options reset, and the error and
// console streams pointed at temporary files, so no case sees what an earlier one left.
ScanResult scan(const char* command_line) {
  // argv[0] is the program name, as the run header test shows it echoed back.
  std::vector<std::string> words{"quavi"};
  std::istringstream in(command_line);
  // Extraction splits on any run of blanks, so "-i 5" becomes two arguments and the value is not
  // attached to the letter.
  for (std::string word; in >> word;) words.push_back(word);
  std::vector<char*> argv;
  // The pointers aim into words, which must stay alive until scan_options has returned.
  for (std::string& w : words) argv.push_back(w.data());

  reset_messages();
  std::FILE* error_file = std::tmpfile();
  std::FILE* console_file = std::tmpfile();
  set_error_stream(error_file);
  set_console_stream(console_file);
  // The same value that MachineEpsilon expects machine_epsilon() to return.
  reset_options(0x1p-52);
  ScanResult result;
  // A scan that ends the run throws RunEnd carrying the exit code; if nothing is thrown, exit_code
  // stays -1.
  try {
    scan_options(static_cast<int>(argv.size()), argv.data(), 0, options(), identity());
  } catch (const RunEnd& end) {
    result.exit_code = end.exit_code;
  }
  // Read before the streams are detached and closed, because tmpfile files vanish on fclose.
  result.error_file = testing::read_stream(error_file);
  // Detached before fclose so that no later message writes to a closed FILE.
  set_error_stream(nullptr);
  set_console_stream(nullptr);
  reset_messages();
  std::fclose(error_file);
  std::fclose(console_file);
  return result;
}

// Defaults these rows reveal: 10 iterations, a final bound of 1e-6, snooping bound 3.6, L1 bound
// 1.96, verbosity 1 and the PostScript plot format.
const ScanCase kCases[] = {
    {"only_a_reads_default_input", "-a", -1,
     [](const RunOptions& o, const RunIdentity& id) {
       // No input name is given, so the identity falls back to TMP.MKA.
       EXPECT_TRUE(o.adjust);
       EXPECT_EQ(id.input_name, "TMP.MKA");
       EXPECT_DOUBLE_EQ(o.step_factor, 1.0);
     }},
    {"iterations_and_one_bound", "net.mka -i5,3 -I1e-4", -1,
     [](const RunOptions& o, const RunIdentity& id) {
       EXPECT_EQ(id.input_name, "net.mka");
       EXPECT_TRUE(o.iterate);
       // "-i5,3" fills iteration entries by position; -I sets only the first bound, so the final
       // one keeps 1e-6.
       EXPECT_EQ(o.iterations[kPreAdjustment].max_iterations, 5);
       EXPECT_EQ(o.iterations[kFinalAdjustment].max_iterations, 3);
       EXPECT_DOUBLE_EQ(o.iterations[kPreAdjustment].bound, 1e-4);
       EXPECT_DOUBLE_EQ(o.iterations[kFinalAdjustment].bound, 1e-6);
     }},
    {"bound_alone_does_not_iterate", "net.mka -I1e-4", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // A bound alone stores its value but does not switch iteration on.
       EXPECT_FALSE(o.iterate);
       EXPECT_DOUBLE_EQ(o.iterations[0].bound, 1e-4);
     }},
    {"value_never_from_next_argument", "net.mka -i 5", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // The detached "5" never reaches -i, so both counts keep 10.
       EXPECT_TRUE(o.iterate);
       EXPECT_EQ(o.iterations[0].max_iterations, 10);
       EXPECT_EQ(o.iterations[1].max_iterations, 10);
     }},
    {"empty_iteration_item_keeps_default", "-i,4,,7", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // "-i,4,,7" splits into "", "4", "", "7"; empty items skip their entry, so entries 0 and 2
       // keep 10.
       EXPECT_EQ(o.iterations[0].max_iterations, 10);
       EXPECT_EQ(o.iterations[1].max_iterations, 4);
       EXPECT_EQ(o.iterations[2].max_iterations, 10);
       EXPECT_EQ(o.iterations[3].max_iterations, 7);
     }},
    {"unconvertible_value_keeps_default", "-ix", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // The flag is set even when its value does not convert.
       EXPECT_TRUE(o.iterate);
       EXPECT_EQ(o.iterations[0].max_iterations, 10);
     }},
    {"snooping_groupwise_triple", "-dg,2.5,4", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // A leading g selects groupwise outliers; the items after it are the bound and the rounds,
       // and the per-round count keeps 1.
       EXPECT_TRUE(o.snooping);
       EXPECT_TRUE(o.group_outliers);
       EXPECT_DOUBLE_EQ(o.snooping_bound, 2.5);
       EXPECT_EQ(o.snooping_max_rounds, 4);
       EXPECT_EQ(o.snooping_per_round, 1);
     }},
    {"snooping_bound_stored_absolute", "-d-2.5", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_FALSE(o.group_outliers);
       // The sign is dropped from "-2.5"; the rounds keep -1.
       EXPECT_DOUBLE_EQ(o.snooping_bound, 2.5);
       EXPECT_EQ(o.snooping_max_rounds, -1);
     }},
    {"snooping_empty_items_keep_defaults", "-d,3,2", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // Without g the items are bound, rounds and per-round; the empty first item keeps 3.6.
       EXPECT_DOUBLE_EQ(o.snooping_bound, 3.6);
       EXPECT_EQ(o.snooping_max_rounds, 3);
       EXPECT_EQ(o.snooping_per_round, 2);
     }},
    {"l1_groupwise_default_bound", "-lg", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_TRUE(o.l1);
       EXPECT_TRUE(o.group_outliers);
       // "-lg" alone keeps the default L1 bound of 1.96.
       EXPECT_DOUBLE_EQ(o.l1_bound, 1.96);
     }},
    {"l1_groupwise_bound", "-lg,3", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_DOUBLE_EQ(o.l1_bound, 3.0); }},
    {"l1_groupwise_three_items_keep_bound", "-lg,3,4", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_DOUBLE_EQ(o.l1_bound, 1.96); }},
    {"l1_plain_bound", "-l2.5", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_FALSE(o.group_outliers);
       EXPECT_DOUBLE_EQ(o.l1_bound, 2.5);
     }},
    {"plot_format_ps", "-Pps", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_EQ(o.plot_format, kPlotPostScript); }},
    {"plot_format_postscript", "-Ppostscript", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_EQ(o.plot_format, kPlotPostScript); }},
    {"plot_format_prefix_match", "-Psvgx", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_EQ(o.plot_format, kPlotSvg); }},
    {"plot_format_hpgl_upper", "-PHPGL", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_EQ(o.plot_format, kPlotHpgl); }},
    {"plot_format_overlay", "-Ptop50", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_EQ(o.plot_format, kPlotOverlay); }},
    {"plot_format_without_value_unchanged", "-P", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_EQ(o.plot_format, kPlotPostScript); }},
    {"plot_format_undefined_is_an_error", "-Pundefiend", 66, nullptr,
     "E0066 : Plot-Format 'undefiend' unbekannt..  \n"},
    {"plot_format_unknown", "-Pgif", 66, nullptr, "E0066 : Plot-Format 'gif' unbekannt..  \n"},
    {"output_default_name", "net.mka -o", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // With no name, the output name is the input name plus ".erg".
       EXPECT_TRUE(o.output);
       EXPECT_EQ(o.output_name, "net.mka.erg");
       EXPECT_FALSE(o.second_report);
     }},
    {"output_with_second_report", "net.mka -oout.txt,rep.txt", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // A second item names a second report and switches it on.
       EXPECT_EQ(o.output_name, "out.txt");
       EXPECT_TRUE(o.second_report);
       EXPECT_EQ(o.second_report_name, "rep.txt");
     }},
    {"output_empty_log_name_cannot_be_created", "net.mka -oout.txt,,", 1, nullptr,
     "\nError: can't open file ''"},
    {"quiet_keeps_verbosity", "-v", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // A bare -v sets quiet and keeps verbosity 1; "-v0" lowers it to 0.
       EXPECT_TRUE(o.quiet);
       EXPECT_EQ(o.verbosity, 1);
     }},
    {"quiet_reduced", "-v0", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_EQ(o.verbosity, 0); }},
    // A mode that writes neither the error file nor the console would hide every failure.
    {"quiet_mode_without_output_refused", "-v2", 7, nullptr, "E0007 : Option 'v' falsch.  \n"},
    {"unknown_letter_warns_and_goes_on", "-x -a", -1,
     [](const RunOptions& o, const RunIdentity&) { EXPECT_TRUE(o.adjust); },
     "W0031 : Option 'x' unbekannt.\n"},
    {"lone_dash_is_a_blank_letter", "- -a", -1, nullptr, "W0031 : Option ' ' unbekannt.\n"},
    {"double_dash_ends_the_scan", "-a -- -D", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // "--" stops the scan, so -D after it is never read.
       EXPECT_TRUE(o.adjust);
       EXPECT_FALSE(o.debug);
     }},
    {"clustered_flags", "-gSD", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // Letters without values can share one dash.
       EXPECT_TRUE(o.group_outliers);
       EXPECT_TRUE(o.final_check);
       EXPECT_TRUE(o.debug);
     }},
    {"cluster_ends_at_a_letter_with_value", "-Di3", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // A letter that takes a value consumes the rest of the cluster, so "3" goes to -i.
       EXPECT_TRUE(o.debug);
       EXPECT_EQ(o.iterations[0].max_iterations, 3);
     }},
    {"memory_limit_needs_value", "-C", 7, nullptr, "E0007 : Option 'C' falsch.  \n"},
    {"cache_size_needs_value", "-c", 7, nullptr, "E0007 : Option 'c' falsch.  \n"},
    {"ttest_needs_value", "-T", 7, nullptr, "E0007 : Option 'T' falsch.  \n"},
    {"eps_needs_value", "-e", 7, nullptr, "E0007 : Option 'e' falsch.  \n"},
    {"required_values", "-C100 -c5 -e1e-12 -T10", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // "-T10" is read in percent and becomes 0.10.
       EXPECT_EQ(o.memory_limit, 100);
       EXPECT_EQ(o.cache_size, 5);
       EXPECT_TRUE(o.eps_given);
       EXPECT_DOUBLE_EQ(o.eps, 1e-12);
       EXPECT_DOUBLE_EQ(o.ttest_alpha, 0.10);
     }},
    {"probabilities_in_percent", "-V1", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_TRUE(o.variance_components);
       // -V1 sets the F-test probability to 0.01 from percent and leaves the t-test at 0.05.
       EXPECT_DOUBLE_EQ(o.ftest_alpha, 0.01);
       EXPECT_DOUBLE_EQ(o.ttest_alpha, 0.05);
     }},
    {"adjust_step_and_solver", "-a0.5,ldl", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // The first item is the step factor, the second picks the solver; an empty first item keeps
       // 1.0.
       EXPECT_DOUBLE_EQ(o.step_factor, 0.5);
       EXPECT_TRUE(o.solve_ldl);
       EXPECT_FALSE(o.solve_cg);
     }},
    {"adjust_cg_default_step", "-a,cg", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_DOUBLE_EQ(o.step_factor, 1.0);
       EXPECT_TRUE(o.solve_cg);
     }},
    {"free_network_letters_anywhere", "-fxtRM", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_TRUE(o.free_network);
       EXPECT_TRUE(o.partial_trace);
       EXPECT_TRUE(o.free_R);
       EXPECT_TRUE(o.free_M);
     }},
    {"approximation_letters", "-nyp", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_TRUE(o.approximate);
       EXPECT_TRUE(o.prefer_traverses);
       EXPECT_FALSE(o.no_traverses);
       EXPECT_TRUE(o.approx_p);
     }},
    {"symbol_sizes", "-Y50,2,-300", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // The first size is read in percent (50 becomes 0.5), the second as given, and the third
       // loses its sign.
       EXPECT_DOUBLE_EQ(o.symbol_size, 0.5);
       EXPECT_DOUBLE_EQ(o.scene_symbol_size, 2.0);
       EXPECT_DOUBLE_EQ(o.scene_residual_factor, 300.0);
     }},
    {"scene_background_last_wins", "-tb,w,m", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // b and w both choose the background; w comes later and wins, and m adds the min-max
       // planes.
       EXPECT_TRUE(o.scene_white_background);
       EXPECT_FALSE(o.scene_no_background);
       EXPECT_TRUE(o.scene_minmax_planes);
       EXPECT_FALSE(o.scene_triangulated);
     }},
    {"xml_element_oriented", "-X,,e", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // Empty items keep the default XML and XSL names; e turns attribute output off.
       EXPECT_TRUE(o.xml);
       EXPECT_EQ(o.xml_name, "xmlquavi.xml");
       EXPECT_EQ(o.xsl_name, "xmlquavi.xsl");
       EXPECT_FALSE(o.xml_attributes);
     }},
    {"xml_names", "-Xa.xml,s.xsl", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_EQ(o.xml_name, "a.xml");
       EXPECT_EQ(o.xsl_name, "s.xsl");
       EXPECT_TRUE(o.xml_attributes);
     }},
    {"plot_default_name", "net.mka -p", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_TRUE(o.plot);
       // The plot name is the input name plus ".ps".
       EXPECT_EQ(o.plot_name, "net.mka.ps");
     }},
    {"scene_name", "-3scene.wrl -b", -1,
     [](const RunOptions& o, const RunIdentity&) {
       EXPECT_TRUE(o.scene);
       EXPECT_EQ(o.scene_name, "scene.wrl");
       EXPECT_EQ(o.matrix_storage, 2);
     }},
    {"accepted_letters_without_effect", "-Bx -Oy -y -k -r -R -s", -1,
     [](const RunOptions& o, const RunIdentity&) {
       // Only simulate and plot_R are asserted; the other letters need only be taken without an
       // error exit.
       EXPECT_TRUE(o.simulate);
       EXPECT_TRUE(o.plot_R);
     }},
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, Scans) {
  const ScanCase& c = GetParam();
  ScanResult result = scan(c.command_line);
  EXPECT_EQ(result.exit_code, c.exit_code);
  // The check runs only on a completed scan, since an exit leaves the options partly set.
  if (c.check && result.exit_code == -1) c.check(options(), identity());
  // On failure the whole error file is printed, to show what was written instead.
  EXPECT_NE(result.error_file.find(c.error_file_contains), std::string::npos) << result.error_file;
}

// GoogleTest requires case names made of letters, digits and underscores, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Options, ScanTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The banner must open the error file, and the run header must follow it; the second search starts
// at the header's position.
TEST(Scan, BannerAndRunHeaderOpenTheErrorFile) {
  ScanResult result = scan("net.mka -a");
  EXPECT_EQ(result.error_file.rfind("W0073 :  Quavi 1.9.37 (08.05.2013) ", 0), 0u) << result.error_file;
  std::size_t header = result.error_file.find("\nW0073 : \n;\n; [");
  EXPECT_NE(header, std::string::npos);
  EXPECT_NE(result.error_file.find("] quavi net.mka -a \n;.\n", header), std::string::npos);
}

// With only the program name, scan_options returns false instead of throwing.
TEST(Scan, NoArgumentsAsksForTheUsage) {
  char name[] = "quavi";
  char* argv[] = {name};
  EXPECT_FALSE(scan_options(1, argv, 0, options(), identity()));
}

// Fixing TZ to UTC makes the local time printed in the header the same on every machine; every
// argument is followed by a blank.
TEST(RunHeader, RecordsTimeAndEveryArgument) {
  setenv("TZ", "UTC", 1);
  tzset();
  char a0[] = "quavi", a1[] = "net.mka", a2[] = "-a";
  char* argv[] = {a0, a1, a2};
  // 2026-02-01 03:04:05 UTC
  EXPECT_EQ(make_run_header(1769915045, 3, argv), "\n;\n; [01.02.2026 03:04:05] quavi net.mka -a \n;");
}

TEST(Banner, FieldWidths) {
  std::string text = banner();
  // " Quavi " + version (19, wider than its field of 18) + " " + tag (12) + " " + maker (26) + " "
  EXPECT_EQ(text.size(), 7u + 19u + 1u + 12u + 1u + 26u + 1u);
  EXPECT_EQ(text.rfind(" Quavi 1.9.37 (08.05.2013) ", 0), 0u);
}

// n commas give n+1 items, so "out.txt,," yields three, the last empty, as the -o case relies on;
// an empty text yields one empty item, and nullptr none.
TEST(CommaList, ItemsBetweenEveryComma) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {
      {"a,b", {"a", "b"}}, {"", {""}}, {",", {"", ""}}, {"out.txt,,", {"out.txt", "", ""}}, {"5", {"5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(comma_list(c.text), c.items) << c.text;
  EXPECT_TRUE(comma_list(nullptr).empty());
}

// The lookup ignores case and accepts an argument that begins with an alternative, so "HPGLX" and
// "TOP50" match; "p" and "gif" give -1.
TEST(Alternatives, FirstEntryWithAPrefixAlternative) {
  struct Case {
    const char* argument;
    int index;
  } cases[] = {{"hpgl", 1}, {"HPGLX", 1}, {"SVG", 2}, {"ps", 3}, {"ovl", 4}, {"TOP50", 4}, {"p", -1},
               {"gif", -1}, {"undefiend", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(match_alternatives(kPlotFormats, kPlotFormatCount, c.argument), c.index) << c.argument;
}

}  // namespace
}  // namespace quavi
