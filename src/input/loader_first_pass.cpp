// The loader's line model and its first pass: lines per first byte, the line total, the count
// of observation lines that sizes the observation covariance, and the initial section.
#include <cstring>
#include <string_view>

#include "base/messages.h"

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

// "%s %s %[^(. \n\r]": the number of fields read and the three texts. The third text also
// stops at a tab, which separates fields as a blank does.
int split_observation_line(std::string_view line, std::string_view fields[3]) {
  std::size_t position = 0;
  fields[0] = next_word(line, position);
  if (fields[0].empty()) return 0;
  fields[1] = next_word(line, position);
  if (fields[1].empty()) return 1;
  while (position < line.size() && is_blank(line[position])) ++position;
  std::size_t start = position;
  while (position < line.size() && std::strchr("(. \t\n\r", line[position]) == nullptr) ++position;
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

bool read_input_line(std::FILE* file, std::string& line, bool utf8, bool* cut) {
  // Read byte by byte with the length kept: a NUL byte is part of the line, not its end, so
  // that the line can be refused instead of losing the text after the NUL.
  line.clear();
  const std::size_t piece = static_cast<std::size_t>(kLineBuffer) - 1;
  int c = 0;
  while (line.size() < piece && (c = std::getc(file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (line.empty()) return false;
  const bool filled = line.size() == piece && line.back() != '\n';
  if (cut) *cut = filled;
  const std::size_t length = line.size();
  if (length >= 2 && line[length - 1] == '\n' && line[length - 2] == '\r') line.erase(length - 2, 1);
  if (utf8 && filled) {
    // The piece ended inside the line: the continuation bytes of a cut character follow it.
    while ((c = std::getc(file)) != EOF) {
      if ((c & 0xC0) != 0x80) {
        std::ungetc(c, file);
        break;
      }
      line.push_back(static_cast<char>(c));
    }
  }
  return true;
}

bool read_whole_line(std::FILE* file, std::string& line, bool utf8, long line_number) {
  bool cut = false;
  if (!read_input_line(file, line, utf8, &cut)) return false;
  std::string piece;
  while (cut && read_input_line(file, piece, utf8, &cut)) {
    line += piece;
    if (line.size() > static_cast<std::size_t>(kLongestLine)) {
      set_current_line(line_number);
      fatal(183, kLongestLine);
    }
  }
  // A DOS line end split between two pieces.
  const std::size_t n = line.size();
  if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r') line.erase(n - 2, 1);
  // A NUL byte is no text: a line holding one was not written as text, and reading it as far
  // as the NUL would drop the rest of the line (or the whole line) without a word.
  const std::size_t nul = line.find('\0');
  if (nul != std::string::npos) {
    set_current_line(line_number);
    fatal(kMessageNulByte, static_cast<long>(nul) + 1);
  }
  return true;
}

namespace {

// Length of the UTF-8 sequence that starts with `lead`; 0 for a byte that starts none.
int sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte after `lead` (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool second_byte_fits(unsigned char lead, unsigned char second) {
  if (lead == 0xE0) return second >= 0xA0 && second <= 0xBF;
  if (lead == 0xED) return second >= 0x80 && second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90 && second <= 0xBF;
  if (lead == 0xF4) return second >= 0x80 && second <= 0x8F;
  return second >= 0x80 && second <= 0xBF;
}

}  // namespace

bool detect_utf8(std::FILE* file) {
  bool any = false, valid = true;
  int expected = 0;  // continuation bytes still owed by the current sequence
  int position = 0;  // bytes of the current sequence seen
  unsigned char lead = 0;
  unsigned char chunk[4096];
  std::size_t read;
  while (valid && (read = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    for (std::size_t i = 0; i < read && valid; ++i) {
      unsigned char byte = chunk[i];
      if (expected > 0) {
        bool fits = position == 1 ? second_byte_fits(lead, byte) : (byte & 0xC0) == 0x80;
        if (!fits) {
          valid = false;
          break;
        }
        ++position;
        --expected;
        continue;
      }
      if (byte < 0x80) continue;
      any = true;
      int length = sequence_length(byte);
      if (length == 0) valid = false;
      lead = byte;
      position = 1;
      expected = length - 1;
    }
  }
  if (expected > 0) valid = false;
  std::rewind(file);
  return any && valid;
}

long utf8_to_latin1(std::string& line, bool first_line, bool& converted) {
  converted = false;
  if (first_line && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  long outside = -1;
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    unsigned char byte = static_cast<unsigned char>(line[i]);
    int length = byte < 0x80 ? 1 : sequence_length(byte);
    if (length <= 1 || i + static_cast<std::size_t>(length) > line.size()) {
      // ASCII, or (in a file detected as UTF-8 only at a cut line) a stray byte kept as it is.
      out.push_back(line[i++]);
      continue;
    }
    converted = true;
    long code = byte & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (code <= 0xFF) {
      out.push_back(static_cast<char>(code));
    } else {
      if (outside < 0) outside = code;
      out.push_back('?');
    }
  }
  line = std::move(out);
  return outside;
}

FirstPass first_pass(std::FILE* file) {
  FirstPass pass;
  pass.utf8 = detect_utf8(file);
  bool in_functions = false;
  std::string line;
  while (read_whole_line(file, line, pass.utf8, pass.lines + 1)) {
    ++pass.lines;
    if (pass.utf8) {
      bool converted = false;
      utf8_to_latin1(line, pass.lines == 1, converted);
    }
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
