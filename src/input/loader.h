// The input loader: reads the input file twice. The first pass counts lines to size the
// tables; the second creates the network tables, applies settings lines, hands records and
// typed observation lines to the record readers, keeps the stack of open sections and collects
// the output directives. Every input error ends the run with its numbered message.
//
// Line model: a line is read whole with its line end, whatever its length up to kLongestLine
// characters (a longer one ends the run with message 183 on its line): the tail of a long
// comment line must never become a record of its own. A line holding a NUL byte ends the run
// with message kMessageNulByte on its line, and a carriage return right before the line end is
// dropped, so files with DOS line ends read as they do on DOS.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "input/loading.h"

namespace quavi {

inline constexpr int kLineBuffer = 4098;
// The longest line the loader reads; the program's patterns stay within their work budget for
// lines well beyond it.
inline constexpr long kLongestLine = 262144;
// The message for a line that holds a NUL byte (its column).
inline constexpr int kMessageNulByte = 234;

// Reads the next piece of a line, at most kLineBuffer - 1 characters (with its "\n" when it
// has one); false at the end of the file. `cut` tells that the piece filled the buffer before
// the line end. With `utf8`, a line cut by the buffer inside a multi-byte character takes the
// character's remaining bytes, so that the character can still be converted.
bool read_input_line(std::FILE* file, std::string& line, bool utf8 = false, bool* cut = nullptr);
// Reads the next line whole, joining the pieces read_input_line gives (`cut` tells that the
// buffer ended inside the line); false at the end of the file. A line longer than kLongestLine
// ends the run with fatal 183, a line holding a NUL byte with kMessageNulByte, citing
// `line_number`.
bool read_whole_line(std::FILE* file, std::string& line, bool utf8, long line_number);

// True when `file` holds bytes above 127 and every one of them belongs to a well-formed UTF-8
// multi-byte sequence: such a file was written as UTF-8, whose umlauts are two bytes each where
// the program reads one ISO 8859-1 byte. A file whose non-ASCII bytes do not all pair up is
// read as ISO 8859-1. Rewinds the file.
bool detect_utf8(std::FILE* file);

// Converts one line of a UTF-8 file to ISO 8859-1 in place; `first_line` drops a byte order
// mark at its start. Returns the first character that ISO 8859-1 cannot hold (its code point),
// -1 when there is none; such a character is written as "?". `converted` tells whether the line
// held any non-ASCII character.
long utf8_to_latin1(std::string& line, bool first_line, bool& converted);

struct FirstPass {
  long first_char_counts[256] = {};  // lines per first byte (after the UTF-8 conversion)
  long lines = 0;
  long observations = 0;
  int initial_section = 7;  // 0 when some line's first word is exactly ".Datumspunkte"
  bool utf8 = false;        // the file is UTF-8 encoded (detect_utf8)
};
// Counts the lines of `file` and rewinds it. A UTF-8 file is counted as the second pass reads
// it, converted to ISO 8859-1.
FirstPass first_pass(std::FILE* file);

// Index of the section keyword `word` starts with (an alternative of the entry is a prefix of
// the word; entries in id order, the first wins); -1 when none.
int find_section_keyword(const std::string& word);

// Handles one line of the second pass (the line counter and progress already advanced).
void read_input_line_content(Loading& load, const std::string& line);

// Loads the input file `file_name` into `data` and `covariance`, as `options` ask: fatal 28
// when it cannot be opened, 158 when it holds no observations. Called once per run by the
// driver; the network tables stay open until the driver closes them.
void load_input(const std::string& file_name, NetworkData& data, ObservationCovariance& covariance,
                const RunOptions& options);
// The same with the caller's loading state, which keeps the reading context and the section
// stack as the last line left them.
void load_input(Loading& load, const std::string& file_name);

// Returns `data` and `covariance` to the state before any load: the network tables closed,
// settings at their defaults (test probabilities from `options`), no directives, no
// covariance.
void reset_input_state(NetworkData& data, ObservationCovariance& covariance, const RunOptions& options);

}  // namespace quavi
