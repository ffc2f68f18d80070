// Readers of settings lines, key=value pairs, flags, numbers and names on the program's patterns.
// Each step of a reader searches from where the previous step's match ended.
#include "input/pattern_helpers.h"

#include <cstdlib>

#include "input/pattern.h"
#include "input/program_patterns.h"

namespace quavi {

namespace {

struct Span {
  std::size_t start;
  std::size_t end;
};

// The first match of `role` in `text` at or after `from`.
std::optional<Span> find(PatternRole role, std::string_view text, std::size_t from = 0) {
  std::optional<std::size_t> start = match(text, program_pattern(role), from);
  if (!start) return {};
  return Span{*start, *start + last_match().length};
}

std::string text_of(std::string_view text, Span span) {
  return std::string(text.substr(span.start, span.end - span.start));
}

std::optional<std::string> first_text(PatternRole role, std::string_view text) {
  std::optional<Span> span = find(role, text);
  if (!span) return {};
  return text_of(text, *span);
}

}  // namespace

bool is_true(std::string_view text) { return find(PatternRole::true_words, text).has_value(); }

std::optional<long> find_integer(std::string_view text) {
  std::optional<std::string> digits = first_text(PatternRole::integer, text);
  if (!digits) return {};
  return std::strtol(digits->c_str(), nullptr, 10);
}

std::optional<double> find_number(std::string_view text) {
  std::optional<std::string> number = first_text(PatternRole::number, text);
  if (!number) return {};
  return std::strtod(number->c_str(), nullptr);
}

std::optional<std::string> find_token(std::string_view text) {
  return first_text(PatternRole::token, text);
}

std::optional<std::string> find_quoted(std::string_view text) {
  return first_text(PatternRole::quoted, text);
}

std::optional<SettingsLine> read_settings_line(std::string_view line) {
  if (!line.empty() && line.front() == '.') return {};
  if (find(PatternRole::comment_start, line)) return {};
  std::optional<Span> key = find(PatternRole::identifier, line);
  if (!key) return {};
  std::optional<Span> equals = find(PatternRole::equals, line, key->end);
  if (!equals) return {};
  SettingsLine setting{text_of(line, *key), {}};
  // Nothing after the "=" (a last line without its newline) is an empty value.
  if (std::optional<Span> value = find(PatternRole::rest_of_line, line, equals->end))
    setting.value = text_of(line, *value);
  return setting;
}

std::optional<KeyValuePair> next_pair(std::string_view text) {
  if (find(PatternRole::comment_start, text)) return {};
  std::optional<Span> key = find(PatternRole::identifier, text);
  if (!key) return {};
  std::optional<Span> equals = find(PatternRole::equals, text, key->end);
  if (!equals) return {};
  std::optional<Span> value = find(PatternRole::value, text, equals->end);
  if (!value) return {};
  return KeyValuePair{text_of(text, *key), text_of(text, *value), value->end};
}

}  // namespace quavi
