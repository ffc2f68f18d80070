// The program's pattern set: the fixed pattern texts, the object-reference patterns composed from
// their parts by formatted printing, and the compiled set that lives for one run.
#include "input/program_patterns.h"

#include <array>
#include <cstdio>
#include <optional>

#include "base/messages.h"

namespace quavi {

namespace {

// Pairs a role with its pattern text; the role, not the entry's position in the table, decides
// where the text lands in the set.
struct FixedPattern {
  PatternRole role;
  const char* text;
};

// In role order. "\n" and "\t" are the characters themselves, not pattern escapes.
constexpr FixedPattern kFixedPatterns[] = {
    {PatternRole::token, "(\"[^\"]+\")|([^ ,\n\t]+)"},
    {PatternRole::integer, "[0-9]+"},
    {PatternRole::number, "[-+]?[0-9]+[.]?[0-9]+"},
    {PatternRole::date, "[0-3][0-9][.][01][0-9][.][12][09][0-9][0-9]"},
    {PatternRole::time, "[0-2][0-9][:][0-9][0-9][:][0-9][0-9]"},
    {PatternRole::identifier, "[a-zA-Z_][a-zA-Z_0-9]*"},
    {PatternRole::equals, "[=]"},
    {PatternRole::rest_of_line, "[^\n]*"},
    {PatternRole::true_words, "true|1|wahr"},
    {PatternRole::false_words, "false|0|falsch"},
    {PatternRole::comment_start, "^([ ]*[;:#])[ ]*"},
    {PatternRole::comma, "[,]"},
    {PatternRole::list_item, "[^,]*"},
    {PatternRole::quoted, "\"[^\"]+\""},
    {PatternRole::value, "[^ \t]*"},
    {PatternRole::component, "(re|ho|hoe|pnr|x|y|z|pc|nx|ny|nz)"},
    {PatternRole::object_name, "[a-zA-Z0-9_]+"},
    {PatternRole::kind_key, "(P|K|H|S|A|T|C|a|c|p|z)"},
};
// Checked against kPatternRoleCount by the static_assert below, so the fixed table can never hold
// more entries than the per-role arrays have slots.
constexpr int kFixedCount = static_cast<int>(sizeof kFixedPatterns / sizeof kFixedPatterns[0]);

// Both arrays are indexed by the role's enum value, so texts[i] is the source of compiled[i].
struct PatternSet {
  std::array<std::string, kPatternRoleCount> texts;
  std::array<CompiledPattern, kPatternRoleCount> compiled;
};

// Empty until compile_program_patterns runs and again after release_program_patterns; references
// handed out by program_pattern and program_pattern_text stay valid only until the set is released
// or replaced.
std::optional<PatternSet> pattern_set;

// Formatted printing of a pattern from its parts; the parts are short fixed texts.
template <typename... Parts>
std::string compose(const char* format, const Parts&... parts) {
  // The buffer holds kPatternCodeLimit characters, so a composed text that would be truncated, or
  // a formatting error, ends the run with message 67 instead of yielding a shortened pattern.
  char buffer[kPatternCodeLimit];
  int length = std::snprintf(buffer, sizeof buffer, format, parts.c_str()...);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) fatal(67);
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Fixed texts go in first; each composed role then reads the texts of roles set before it, so the
// order of the lines below matters. The 18 fixed and 9 composed entries cover all 27 roles.
std::array<std::string, kPatternRoleCount> pattern_texts() {
  std::array<std::string, kPatternRoleCount> texts;
  for (const FixedPattern& fixed : kFixedPatterns) texts[static_cast<std::size_t>(fixed.role)] = fixed.text;
  auto text = [&texts](PatternRole role) -> std::string& { return texts[static_cast<std::size_t>(role)]; };
  using R = PatternRole;
  // With kind_key "(P|K|...)" this gives "(-)?(P|K|...)", and anchored_kind then prefixes "^".
  text(R::signed_kind) = compose("(-)?%s", text(R::kind_key));
  text(R::anchored_kind) = compose("^%s", text(R::signed_kind));
  text(R::bracketed_name) = compose("([(]|[\\[])%s([)]|[\\]])", text(R::object_name));
  text(R::signed_reference) = compose("%s%s", text(R::signed_kind), text(R::bracketed_name));
  text(R::reference) = compose("%s%s", text(R::kind_key), text(R::bracketed_name));
  text(R::component_reference) = compose("%s[.]%s", text(R::signed_reference), text(R::component));
  text(R::template_variable) = compose("[$]([(]|[\\[])%s([)]|[\\]])", text(R::component_reference));
  // The format passes through snprintf, so "%%" yields a single "%": the pattern is
  // "([%][0-9.]*(lf|s))".
  text(R::format) = compose("([%%][0-9.]*(lf|s))");
  text(R::format_directive) = compose("[.]Format[(]%s[)][ ]*[=]%s", text(R::component), text(R::format));
  return texts;
}

// Compiles the set lazily on first use when the run driver has not done so.
const PatternSet& compiled_set() {
  if (!pattern_set) compile_program_patterns();
  return *pattern_set;
}

}  // namespace

static_assert(kFixedCount <= kPatternRoleCount);

CompiledPattern compile_or_fail(std::string_view text) {
  CompiledPattern pattern;
  if (!compile(text, pattern)) fatal(67);
  return pattern;
}

// The set is built in a local and assigned only after every role has compiled, so a fatal(67)
// leaves any earlier set unchanged.
void compile_program_patterns() {
  PatternSet set;
  set.texts = pattern_texts();
  for (int role = 0; role < kPatternRoleCount; ++role)
    set.compiled[static_cast<std::size_t>(role)] = compile_or_fail(set.texts[static_cast<std::size_t>(role)]);
  // Replaces any earlier set, which ends the validity of references taken from it.
  pattern_set = std::move(set);
}

void release_program_patterns() { pattern_set.reset(); }

const CompiledPattern& program_pattern(PatternRole role) {
  return compiled_set().compiled[static_cast<std::size_t>(role)];
}

const std::string& program_pattern_text(PatternRole role) {
  return compiled_set().texts[static_cast<std::size_t>(role)];
}

}  // namespace quavi
