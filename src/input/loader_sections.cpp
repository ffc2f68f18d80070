// The second pass line by line: comments, settings lines, records, the section keywords with
// their stack, and the lines that belong to a section's own handler (plot, 3D scene, template
// outputs, residual and correlation lists, commands, relative confidence ellipses).
#include <optional>
#include <string_view>

#include "base/messages.h"
#include "base/util.h"
#include "input/loading.h"
#include "input/directives.h"
#include "input/loader.h"
#include "input/pattern_helpers.h"
#include "input/records.h"
#include "input/settings.h"

namespace quavi {

namespace {

// Section keywords in id order; an entry's alternatives are joined by "|".
constexpr const char* kSectionKeywords[] = {
    ".Ausgleichung", ".Funktionen", ".Unbekannte", ".Beobachtungen", ".Bedingungsgleichungen",
    ".Modell", ".Plot", ".Datumspunkte", ".Kommentar|.REM|/*", ".End|.end|*/",
    ".del|.delete", ".VRML", ".Residuen", ".Korrelation", ".Command",
    ".notdeletable", ".noprint",
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool has_prefix(std::string_view word, std::string_view prefix) {
  return word.size() >= prefix.size() && word.substr(0, prefix.size()) == prefix;
}

// The line without its line end: what the settings and typed-line readers see.
std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

// A settings line needs a "=", so a line without one is answered without the pattern engine.
std::optional<SettingsLine> settings_line(std::string_view line) {
  if (line.find('=') == std::string_view::npos) return {};
  return read_settings_line(line);
}

// Blanks skipped, then "%s%[^\n;]": the word and the text after it up to ";" or the line end.
void split_record(std::string_view line, std::string& word, std::string& rest) {
  std::size_t position = 0;
  while (position < line.size() && is_blank(line[position])) ++position;
  std::size_t start = position;
  while (position < line.size() && !is_blank(line[position])) ++position;
  word.assign(line.substr(start, position - start));
  std::size_t end = line.find_first_of("\n;", position);
  rest.assign(line.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position));
}

// The line as warning 168 cites it: without the blanks around it, long lines cut.
std::string cited(std::string_view line) {
  constexpr std::size_t kShown = 80;
  std::string_view text = trimmed(line);
  if (text.size() <= kShown) return std::string(text);
  return std::string(text.substr(0, kShown)) + "...";
}

// A line that none of the readers takes: said, so that a mistyped record word, a settings key
// the program does not know or a stray text is not lost without a trace.
void not_understood(std::string_view line) { warning(168, cited(line).c_str()); }

// Handles a section keyword; returns true when the word is one, or begins with "." as keywords
// do (warning 58 for those the program does not know).
bool handle_keyword(Loading& load, const std::string& word) {
  ReadingContext& context = load.context;
  int keyword = find_section_keyword(word);
  if (keyword < 0) {
    if (word.front() == '.') warning(58, word.c_str());
    return word.front() == '.';
  }
  if (keyword == section_End) {
    context.section = load.sections.pop();
    context.deletable = true;
    context.noprint = false;
    return true;
  }
  int before = context.section;
  context.section = keyword;
  if (before != section_Kommentar) load.sections.push(keyword, word);
  if (keyword == section_Korrelation) load.data.directives.correlation_lists.emplace_back();
  if (keyword == section_Command) load.data.directives.commands.emplace_back();
  if (keyword == section_notdeletable) context.deletable = false;
  if (keyword == section_noprint) context.noprint = true;
  return true;
}

// A one-line directive ends its own section, so it needs no ".End".
void end_one_line_section(Loading& load) { load.context.section = load.sections.pop(); }

// `silent` is true for a line that needs no reader: a keyword line or a line without a word.
void handle_section_line(Loading& load, std::string_view line, const std::string& rest, bool silent) {
  int section = load.context.section;
  switch (section) {
    case section_Kommentar:
      return;
    case section_Plot:
      if (std::optional<SettingsLine> setting = settings_line(line)) apply_plot_setting(load, setting->key, setting->value);
      return;
    case section_Modell:
      add_template_output(load, rest);
      end_one_line_section(load);
      return;
    case section_Residuen:
      add_residual_list(load, rest);
      end_one_line_section(load);
      return;
    case section_VRML:
      if (std::optional<SettingsLine> setting = settings_line(line)) apply_scene_setting(load, setting->key, setting->value);
      return;
    case section_Korrelation:
      if (std::optional<SettingsLine> setting = settings_line(line))
        apply_correlation_setting(load, setting->key, setting->value);
      return;
    case section_Command:
      if (std::optional<SettingsLine> setting = settings_line(line)) apply_command_setting(load, setting->key, setting->value);
      return;
    default:
      break;
  }
  std::optional<SettingsLine> setting = settings_line(line);
  if (section == section_Funktionen && setting && setting->key == "RelativeKonfidenzellipse") {
    add_relative_ellipse(load, setting->value);
    return;
  }
  if (read_typed_observation(load, std::string(line)) || silent) return;
  // A general setting here would be dropped, and the records after it read with the old value
  // (a target height, a scale parameter): the run cannot go on soundly.
  if (setting && find_general_key(setting->key) >= 0) fatal(163, setting->key.c_str());
  not_understood(line);
}

}  // namespace

void SectionStack::reset(int initial_section) { entries.assign(1, initial_section); }

void SectionStack::push(int section, const std::string& word) {
  if (static_cast<int>(entries.size()) >= kSectionStackDepth) {
    warning(122, kSectionStackDepth, word.c_str());
    return;
  }
  entries.push_back(section);
}

int SectionStack::pop() {
  if (entries.empty()) entries.push_back(section_Datumspunkte);
  if (entries.size() > 1) entries.pop_back();
  return entries.back();
}

int find_section_keyword(const std::string& word) {
  constexpr int kCount = static_cast<int>(sizeof kSectionKeywords / sizeof kSectionKeywords[0]);
  for (int id = 0; id < kCount; ++id) {
    std::string_view alternatives = kSectionKeywords[id];
    while (!alternatives.empty()) {
      std::size_t bar = alternatives.find('|');
      if (has_prefix(word, alternatives.substr(0, bar))) return id;
      if (bar == std::string_view::npos) break;
      alternatives.remove_prefix(bar + 1);
    }
  }
  return -1;
}

void read_input_line_content(Loading& load, const std::string& raw_line) {
  std::string_view line = without_line_end(raw_line);
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  if (start < line.size() && line[start] == ';') return;

  ReadingContext& context = load.context;
  if (context.section == section_Ausgleichung || context.section == section_Datumspunkte) {
    if (std::optional<SettingsLine> setting = settings_line(line)) {
      int key = find_general_key(setting->key);
      if (key < 0) not_understood(line);
      apply_general_setting(load, key, setting->value, current_line());
      return;
    }
  }

  std::string word, rest;
  split_record(line, word, rest);
  if (context.section == section_Kommentar || word.empty() || !is_record_word(word)) {
    bool keyword_line = !word.empty() && handle_keyword(load, word);
    handle_section_line(load, line, rest, word.empty() || keyword_line);
    return;
  }
  read_record(load, word, rest);
}

}  // namespace quavi
