// Readers of settings lines, key=value pairs, flags, numbers and names, built on the program's
// pattern set. Each finds the first match of its pattern anywhere in the text it is given, so
// none of them is anchored: "x12y" holds the integer 12, "untrue" holds a true word.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quavi {

// True when "true|1|wahr" occurs anywhere in `text` (so 10 and untrue are true).
bool is_true(std::string_view text);

// The first run of digits, converted (saturating at LONG_MAX); nothing when there is none.
std::optional<long> find_integer(std::string_view text);

// The first match of the number pattern: optional sign, at least two digits with an optional
// point between them, no exponent (5 and 1e-3 hold no number, 05, 5.0 and -0.5 do).
std::optional<double> find_number(std::string_view text);

// The first token: a quoted text with its quotes, or a run without blank, comma, newline, tab.
std::optional<std::string> find_token(std::string_view text);

// The first quoted text with its quotes; at least one character between them.
std::optional<std::string> find_quoted(std::string_view text);

struct SettingsLine {
  std::string key;
  std::string value;  // the rest of the line after "=", leading blanks kept, without the newline
};

// A line "key = value": not a comment (blanks, then ; : or #), not starting with ".", with an
// identifier and a "=" somewhere after it. The key is the first identifier of the line. A "="
// at the very end of the text gives an empty value.
std::optional<SettingsLine> read_settings_line(std::string_view line);

struct KeyValuePair {
  std::string key;
  std::string value;     // the run without blank and tab right after the "=" (may be empty)
  std::size_t next = 0;  // position in the text right after the value
};

// The next key=value pair of a one-line directive, read from the start of `text`: nothing when
// the text begins as a comment or when no identifier, "=" and value follow.
std::optional<KeyValuePair> next_pair(std::string_view text);

}  // namespace quavi
