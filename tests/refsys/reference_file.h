// Reads the reference value files under tests/refsys/data: '#' lines are comments, every other
// line is whitespace-separated fields. The fields of a line stay text; the test converts them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quavi::testing {

using ReferenceLine = std::vector<std::string>;

inline std::vector<ReferenceLine> read_reference_file(const std::string& name) {
  std::ifstream in(std::string(QUAVI_TEST_DATA) + "/" + name);
  std::vector<ReferenceLine> lines;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    ReferenceLine line;
    for (std::string field; fields >> field;) line.push_back(field);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace quavi::testing
