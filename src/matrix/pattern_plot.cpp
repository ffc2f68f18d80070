// The debug pattern plots of the LDL solve: one text line per row of a square pattern, one
// character per column ('.' none, 'X' an element, '#' the diagonal), under a header with the
// tens digit of every tenth column and the units digit of every column.
#include <cstdio>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "matrix/pattern_plot.h"

namespace quavi {

void write_pattern_plot(const char* file_name, int64_t size, const int64_t* Ap, const int64_t* Ai, bool permuted) {
  OutputFile output(file_name, OutputFile::Mode::replace, OutputFile::Naming::fixed);
  std::FILE* file = output.stream();
  if (permuted)
    std::fprintf(file, "Plot of (symmetrized) permuted matrix pattern '%s':\n", file_name);
  else
    std::fprintf(file, "\n'%s'\n", file_name);
  const int64_t tens_modulus = permuted ? 100 : 10;
  std::fputs("    ", file);
  for (int64_t j = 0; j < size; j += 10) std::fprintf(file, "%10d", static_cast<int>((j / 10) % tens_modulus));
  std::fputs("\n    ", file);
  for (int64_t j = 0; j < size; ++j) std::fprintf(file, "%1d", static_cast<int>(j % 10));
  // The rows of a column-stored pattern: entry (Ai[k], j) belongs to row Ai[k].
  std::vector<std::vector<int64_t>> rows(static_cast<std::size_t>(size));
  for (int64_t j = 0; j < size; ++j)
    for (int64_t k = Ap[j]; k < Ap[j + 1]; ++k) rows[static_cast<std::size_t>(Ai[k])].push_back(j);
  std::string line;
  for (int64_t i = 0; i < size; ++i) {
    line.assign(static_cast<std::size_t>(size), '.');
    for (int64_t j : rows[static_cast<std::size_t>(i)]) line[static_cast<std::size_t>(j)] = 'X';
    line[static_cast<std::size_t>(i)] = '#';
    std::fprintf(file, "\n%2d: %s", static_cast<int>(i), line.c_str());
  }
  std::fputs("\n", file);
  output.close();
}

}  // namespace quavi
