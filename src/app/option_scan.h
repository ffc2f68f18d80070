// The command line of a run: the option scan that fills the run's options and identity
// (base/options.h), with its pieces that the tests check one by one.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "base/options.h"

namespace quavi {

// Scans argc/argv into `options` and `identity` (which start from their defaults), prints the
// banner and the run header as warnings 73, and returns whether any argument was given (false:
// the caller prints the usage).
bool scan_options(int argc, char** argv, std::time_t start_time, RunOptions& options, RunIdentity& identity);

// Pieces of the scan, visible for the tests.
std::vector<std::string> comma_list(const char* argument);  // empty for nullptr
// Index of the first entry with an alternative that is a prefix of `argument`, or -1.
int match_alternatives(const char* const* table, int entries, const char* argument);
std::string make_run_header(std::time_t start_time, int argc, char** argv);
std::string banner();

}  // namespace quavi
