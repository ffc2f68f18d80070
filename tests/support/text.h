// Splitting the text a run wrote: into lines, and a line into its blank-separated words.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace quavi::testing {

// The lines of `text` without their line ends; a last line without one counts too.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace quavi::testing
