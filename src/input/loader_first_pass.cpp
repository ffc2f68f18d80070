// The loader's line model and its first pass: lines per first byte, the line total, the count
// of observation lines that sizes the observation covariance, and the initial section.
#include <cstring>
#include <string_view>

#include "input/loader.h"
#include "model/observation_types.h"

namespace quavi {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next blank-delimited word at or after `position` (what "%s" reads); empty at the end.
std::string_view next_word(std::string_view line, std::size_t& position) {
  while (position < line.size() && is_blank(line[position])) ++position;
  std::size_t start = position;
  while (position < line.size() && !is_blank(line[position])) ++position;
  return line.substr(start, position - start);
}

// "%s %s %[^(. \n\r]": the number of fields read and the three texts.
int split_observation_line(std::string_view line, std::string_view fields[3]) {
  std::size_t position = 0;
  fields[0] = next_word(line, position);
  if (fields[0].empty()) return 0;
  fields[1] = next_word(line, position);
  if (fields[1].empty()) return 1;
  while (position < line.size() && is_blank(line[position])) ++position;
  std::size_t start = position;
  while (position < line.size() && std::strchr("(. \n\r", line[position]) == nullptr) ++position;
  fields[2] = line.substr(start, position - start);
  return fields[2].empty() ? 2 : 3;
}

// A station-based observation ("M target group ...", the group's type code before "(" or ".")
// or a typed observation line whose first word's code part names a free type. The code part is
// taken as the record readers take it, so that a typed line with a group suffix is counted.
// A typed line is counted whatever the split gives: "Fluchtung 0.000" or "Ho 1 .5" split into
// two fields (the third text stops at "."), and leaving them out would end a network of such
// lines with message 158 and leave a 'q' record no column for them (message 57).
bool is_observation_line(std::string_view line) {
  std::string_view fields[3];
  int count = split_observation_line(line, fields);
  if (count == 0) return false;
  if (fields[0].front() == 'M' && count == 3 && find_station_type(fields[2]) >= 0) return true;
  return find_free_type(type_code_token(fields[0])) >= 0;
}

}  // namespace

bool read_input_line(std::FILE* file, std::string& line) {
  char buffer[kLineBuffer];
  if (!std::fgets(buffer, sizeof buffer, file)) return false;
  std::size_t length = std::strlen(buffer);
  if (length >= 2 && buffer[length - 1] == '\n' && buffer[length - 2] == '\r') {
    buffer[length - 2] = '\n';
    --length;
  }
  line.assign(buffer, length);
  return true;
}

FirstPass first_pass(std::FILE* file) {
  FirstPass pass;
  bool in_functions = false;
  std::string line;
  while (read_input_line(file, line)) {
    ++pass.lines;
    ++pass.first_char_counts[static_cast<unsigned char>(line.empty() ? '\0' : line[0])];
    std::size_t position = 0;
    std::string_view first = next_word(line, position);
    if (in_functions) continue;
    if (first == ".Funktionen") {
      in_functions = true;
      continue;
    }
    if (is_observation_line(line)) ++pass.observations;
    if (first == ".Datumspunkte") pass.initial_section = 0;
  }
  std::rewind(file);
  return pass;
}

}  // namespace quavi
