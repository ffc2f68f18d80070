// One load of an input file: the network data it fills, the observation covariance the 'q'
// records give, the run options it reads, and the state carried from line to line while the
// file is read (the reading context, the section stack). The loader makes one per load and
// hands it to every reader; nothing of it outlives the load but what it fills.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/options.h"
#include "input/records.h"
#include "store/network_data.h"

namespace quavi {

inline constexpr int kSectionStackDepth = 122;

// The section stack of the second pass.
struct SectionStack {
  std::vector<int> entries;  // the initial section at the bottom; never empty while reading
  void reset(int initial_section);
  // Pushes `section`; warning 122 when the stack is full (nothing is pushed then).
  void push(int section, const std::string& word);
  // Removes the top entry unless it is the last; returns the new top.
  int pop();
};

struct Loading {
  Loading(NetworkData& network, ObservationCovariance& given_covariance, const RunOptions& run_options,
          int initial_section = section_Datumspunkte)
      : data(network), tables(network.tables), settings(network.settings), covariance(given_covariance),
        options(run_options) {
    reset(initial_section);
  }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;

  // The reading context, the section stack and the accuracy lines as before the first line.
  void reset(int initial_section) {
    context = ReadingContext{};
    context.section = initial_section;
    sections.reset(initial_section);
    accuracy_lines.clear();
  }

  NetworkData& data;
  NetworkTables& tables;  // data.tables
  Settings& settings;     // data.settings
  ObservationCovariance& covariance;
  const RunOptions& options;
  ReadingContext context;
  SectionStack sections;
  // The line of each group's accuracy record ('s'), by group name: a second one replaces the
  // accuracy of every observation of the group, also of those above it (warning 235).
  std::map<int, long> accuracy_lines;
};

}  // namespace quavi
