// Runs the program's stages on one input file inside the test process, so that a test can read
// the network tables and the run object (matrices, engine state) after the stages, before the
// run releases them. The run gets a scratch folder of its own for its error file and temporary
// tables; the console goes into a captured stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/messages.h"
#include "engine/run.h"
#include "store/network_tables.h"
#include "support/files.h"

namespace quavi::testing {

struct StageRun {
  int exit_code = -1;      // 0 when the stages ended normally, else the run's exit code
  std::string error_file;  // what the error file received
  std::string console;     // what the console received (nothing with -v)
  std::string dir;         // the run's scratch folder
};

// The values of the 2D point, height and set-up orientation unknowns of a run, by unknown index;
// an index no such record holds keeps `missing`.
inline std::vector<double> point_unknown_values(quavi::Run& run, double missing) {
  quavi::NetworkTables& t = run.tables;
  const int u = t.counters.unknowns;
  std::vector<double> values(static_cast<std::size_t>(u), missing);
  auto put = [&](int index, double value) {
    if (index >= 0 && index < u) values[static_cast<std::size_t>(index)] = value;
  };
  quavi::table_for_each(t.PUNKT, [&] {
    put(t.PUNKT.record.unknown[0], t.PUNKT.record.north);
    put(t.PUNKT.record.unknown[1], t.PUNKT.record.east);
  });
  quavi::table_for_each(t.HOEHEN, [&] { put(t.HOEHEN.record.unknown[0], t.HOEHEN.record.height); });
  quavi::table_for_each(t.STDPKTE, [&] { put(t.STDPKTE.record.unknown[0], t.STDPKTE.record.orientation); });
  return values;
}

// Runs start, `stages` (by default the adjustment stage) and `inspect` on `input` with the
// command-line `options` after the file name, both on the run object made after loading;
// `inspect` only runs when the stages ended normally.
inline StageRun run_stages(
    const std::string& input, const std::vector<std::string>& options,
    const std::function<void(Run&)>& inspect,
    const std::function<void(Run&)>& stages = [](Run& current) { adjustment_stage(current); }) {
  StageRun run;
  run.dir = scratch_dir("stages");
  const std::string error_name = run.dir + "/quavi.err";
  setenv("QUAVIERR", error_name.c_str(), 1);
  setenv("TMP", run.dir.c_str(), 1);
  std::vector<std::string> words{"quavi", input};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::FILE* console = std::tmpfile();
  reset_messages();
  set_console_stream(console);
  RunInput loaded;
  try {
    start_run(static_cast<int>(words.size()), argv.data(), loaded);
    Run current = make_run(loaded);
    stages(current);
    inspect(current);
    run.exit_code = 0;
  } catch (const RunEnd& end) {
    run.exit_code = end.exit_code;
  }
  release_run(loaded);
  reset_messages();  // closes the error file
  set_console_stream(nullptr);
  run.console = read_stream(console);
  std::fclose(console);
  unsetenv("QUAVIERR");
  unsetenv("TMP");
  run.error_file = read_file(error_name);
  return run;
}

struct MainRun {
  int exit_code = -1;
  std::string errors;  // the error file
};

// The whole program through run_main on `words` (the first the program's name), with its
// error file at `error_name` for the run, read back after it.
inline MainRun run_main_with_error_file(std::vector<std::string> words, const std::string& error_name) {
  setenv("QUAVIERR", error_name.c_str(), 1);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  MainRun r;
  r.exit_code = run_main(static_cast<int>(words.size()), argv.data());
  unsetenv("QUAVIERR");
  r.errors = read_file(error_name);
  return r;
}

struct ReportRun {
  int exit_code = -1;
  std::string report;  // the result report written with -o
  std::string errors;  // the error file
};

// The whole program on the input file `input` through run_main, with "-v" and the report
// written by -o into a scratch folder, followed by `options`.
inline ReportRun run_with_report(const std::string& input, const std::vector<std::string>& options) {
  std::string dir = scratch_dir("report_run");
  std::string error_name = dir + "/quavi.err", report_name = dir + "/out.erg";
  std::vector<std::string> words{"quavi", input, "-v", "-o" + report_name};
  words.insert(words.end(), options.begin(), options.end());
  const MainRun run = run_main_with_error_file(words, error_name);
  ReportRun r;
  r.exit_code = run.exit_code;
  r.report = read_file(report_name);
  r.errors = run.errors;
  return r;
}

}  // namespace quavi::testing
