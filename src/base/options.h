// The run options: one record filled from the command line before anything else runs, read by
// every stage that an option steers. Also the run header and run line that the reports print,
// and the plot format table of option -P.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace quavi {

// One adjustment stage's iteration control: -i sets the maxima, -I the bounds; the driver
// writes what the loop did.
struct IterationRecord {
  int max_iterations = 10;
  double bound = 1e-06;  // iterate while the mean square increment exceeds it
  int done = 0;
  double last_mean_square = 0.0;
  double last_sigma0 = 0.0;  // s0 of the last iteration, as warning 52 shows it
};

inline constexpr int kPreAdjustment = 0;    // iteration record "Vor"
inline constexpr int kFinalAdjustment = 1;  // iteration record "End"

struct RunOptions {
  // -a
  bool adjust = false;
  double step_factor = 1.0;
  bool solve_ldl = false;
  bool solve_cg = false;
  // -f
  bool free_network = false;
  bool partial_trace = false;  // "t"
  bool total_trace = false;    // "g", no further effect
  bool free_R = false;         // "R", read by the assembly
  bool free_M = false;         // "M", read by the assembly
  // -l
  bool l1 = false;
  double l1_bound = 1.96;
  // -g (also from -lg and -dg)
  bool group_outliers = false;
  // -d
  bool snooping = false;
  double snooping_bound = 3.6;
  int snooping_max_rounds = -1;  // -1 = no limit
  int snooping_per_round = 1;
  // -8
  bool linf = false;
  // -V, -T: percent as given; probabilities after the scan
  bool variance_components = false;
  double ftest_percent = 5.0;
  double ttest_percent = 5.0;
  double ftest_alpha = 0.05;
  double ttest_alpha = 0.05;
  bool ttest_given = false;
  // -n
  bool approximate = false;
  bool prefer_traverses = false;  // "y"
  bool no_traverses = false;      // "Y"
  bool approx_p = false;          // "p"
  // -i, -I: records 0 "Vor" and 1 "End" are used, 2 and 3 are only filled
  bool iterate = false;
  bool bounds_given = false;
  IterationRecord iterations[4];
  // -o
  bool output = false;
  std::string output_name;
  bool second_report = false;
  std::string second_report_name = "qxx.txt";
  std::string log_name;  // empty = no log file
  // -p, -P
  bool plot = false;
  std::string plot_name;
  int plot_format = 3;
  // -X
  bool xml = false;
  std::string xml_name = "xmlquavi.xml";
  std::string xsl_name = "xmlquavi.xsl";
  bool xml_attributes = true;
  // -3, -t
  bool scene = false;
  std::string scene_name = "toc.wrl";
  bool scene_triangulated = false;
  bool scene_white_background = false;
  bool scene_no_background = false;
  bool scene_minmax_planes = false;
  // -Y
  double symbol_size = 0.01;  // fraction of the plot
  double scene_symbol_size = 10.0;
  double scene_residual_factor = 1000.0;
  // flags
  bool simulate = false;     // -s
  bool final_check = false;  // -S
  bool debug = false;        // -D
  int matrix_storage = 1;    // -b: 1 text, 2 binary
  bool quiet = false;        // -v
  int verbosity = 1;
  bool eps_given = false;    // -e
  double eps = 0.0;          // set from the machine epsilon before the scan
  int memory_limit = 50000;  // -C
  int cache_size = 10;       // -c
  bool plot_R = false;       // -R
  bool k = false;            // -k
  bool r = false;            // -r
  // The known letters in the order they were given (each once), for the checks of the driver.
  std::string given;
  // -o asked for the second report by naming it or by ending with its empty item ("-oout,");
  // an empty second item before a log name only leads to the log.
  bool second_report_asked = false;
};

// What the scan produces besides the options: the input file and the run's header lines.
struct RunIdentity {
  std::string input_name = "TMP.MKA";
  std::string run_header;  // "\n;\n; [<start time>] <args each followed by a blank>\n;"
  std::string run_line;    // ";<banner> <run header>"
  // The program's name with its version, and the line saying what it is, for the outputs that
  // name the program that made them.
  std::string program;     // "Quavi <version>"
  std::string maker_line;
};

// The plot format table of -P, entries as "alt|alt|...".
inline constexpr int kPlotFormatCount = 5;
extern const char* const kPlotFormats[kPlotFormatCount];
enum PlotFormat { kPlotUndefined = 0, kPlotHpgl = 1, kPlotSvg = 2, kPlotPostScript = 3, kPlotOverlay = 4 };

}  // namespace quavi
