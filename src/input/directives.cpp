// The output definitions collected while the input file is read, with their defaults and the
// rules that read their one-line directives and block settings.
#include "input/directives.h"

#include <string_view>

#include "base/messages.h"
#include "input/loading.h"
#include "input/pattern_helpers.h"

namespace quavi {

namespace {

// The position in this list is the kind that residual_kind() returns: All 0, Good 1, Bad 2.
constexpr const char* kResidualSelections[] = {"All", "Good", "Bad"};

// The first blank-delimited word of `text` (what "%s" reads), cut to `limit` characters;
// empty when the text holds none.
std::string first_word(std::string_view text, std::size_t limit) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  // For "  a.txt more" the word is "a.txt". With a limit of 3 it becomes "a.t".
  std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_first_of(kBlanks, start);
  std::string_view word = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  return std::string(word.substr(0, limit));
}

// Calls `apply(key, value)` for each key=value pair of a one-line directive.
template <class Apply>
void for_each_pair(std::string_view text, Apply&& apply) {
  // The loop ends when next_pair() finds no further pair.
  while (std::optional<KeyValuePair> pair = next_pair(text)) {
    apply(pair->key, pair->value);
    // A pair always consumes at least its key and "=", so the loop ends.
    text.remove_prefix(pair->next);
  }
}

int residual_kind(const std::string& selection) {
  // Only the text before the first '.' is matched, and the match is case-sensitive. "Bad.list"
  // gives 2, while "bad" gives -1.
  std::string_view head = std::string_view(selection).substr(0, selection.find('.'));
  for (int index = 0; index < 3; ++index)
    if (head == kResidualSelections[index]) return index;
  return -1;
}

}  // namespace

void add_template_output(Loading& load, const std::string& text) {
  // Each ".Modell" line starts from a fresh default output. When a key repeats on the line, the
  // later value wins.
  TemplateOutput output;
  for_each_pair(text, [&output](const std::string& key, const std::string& value) {
    std::string word = first_word(value, kDirectiveFileNameLength);
    // An empty word leaves the default name in place.
    if (key == "File" && !word.empty()) output.template_name = word;
    else if (key == "Output" && !word.empty()) output.output_name = word;
    else if (key == "Typ") output.kind = value == "unknown" ? template_unknown : value == "VRML" ? template_VRML : template_other;
  });
  load.data.directives.templates.push_back(std::move(output));
}

void add_residual_list(Loading& load, const std::string& text) {
  ResidualList list;
  for_each_pair(text, [&list](const std::string& key, const std::string& value) {
    if (key == "Output") {
      std::string word = first_word(value, kDirectiveFileNameLength);
      if (!word.empty()) list.file_name = word;
    } else if (key == "Select") {
      // The selection text is kept even when it matches no kind, in which case kind is -1.
      list.selection = value.substr(0, kDirectiveFileNameLength);
      list.kind = residual_kind(list.selection);
    } else if (key == "Mode") {
      // Only exactly "Multi" gives mode 0; any other text gives -1.
      list.mode = value == "Multi" ? 0 : -1;
      list.mode_text = value.substr(0, kDirectiveFileNameLength);
    }
  });
  load.data.directives.residual_lists.push_back(std::move(list));
}

void apply_correlation_setting(Loading& load, const std::string& key, const std::string& value) {
  std::vector<CorrelationList>& lists = load.data.directives.correlation_lists;
  // A settings line that comes before any ".Korrelation" definition is ignored.
  if (lists.empty()) return;
  CorrelationList& list = lists.back();
  if (key == "Output") {
    std::string word = first_word(value, kDirectiveFileNameLength);
    if (!word.empty()) list.file_name = word;
  } else if (key == "Select") {
    std::string_view rest = value;
    std::string piece;
    while (!(piece = first_word(rest, std::string_view::npos)).empty()) {
      // The found word is the first non-blank text in rest, so find() locates it at its true
      // position. Each further "Select" line appends more selections.
      std::size_t at = rest.find(piece);
      rest.remove_prefix(at + piece.size());
      list.selections.push_back(piece.substr(0, kDirectiveFileNameLength));
    }
  }
}

void apply_command_setting(Loading& load, const std::string& key, const std::string& value) {
  if (key != "Command" || load.data.directives.commands.empty()) return;
  // Each line replaces the last command's text, cut to kCommandLength.
  load.data.directives.commands.back() = value.substr(0, kCommandLength);
}

void add_relative_ellipse(Loading& load, const std::string& value) {
  std::string first = first_word(value, std::string_view::npos);
  // The rest starts just after the first word, and is empty when there is no first word.
  std::string_view rest = std::string_view(value).substr(first.empty() ? value.size() : value.find(first) + first.size());
  std::string second = first_word(rest, std::string_view::npos);
  // Fewer than two words gives warning 138 and appends nothing; words after the second are
  // ignored.
  if (first.empty() || second.empty()) {
    warning(138);
    return;
  }
  RelativeEllipse pair;
  pair.first_name = first.substr(0, kEllipseNameLength);
  pair.second_name = second.substr(0, kEllipseNameLength);
  load.data.directives.relative_ellipses.push_back(std::move(pair));
}

}  // namespace quavi
