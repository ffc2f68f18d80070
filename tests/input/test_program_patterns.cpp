// The program's pattern set: the composed texts, what each role finds in realistic lines, and
// the fatal message of a pattern that does not compile.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "input/program_patterns.h"

namespace quavi {
namespace {

using R = PatternRole;

// Composed patterns written out by hand from their parts.
TEST(ProgramPatterns, ComposedTexts) {
  const std::string kinds = "(P|K|H|S|A|T|C|a|c|p|z)";
  const std::string components = "(re|ho|hoe|pnr|x|y|z|pc|nx|ny|nz)";
  // The opening and the closing bracket are each chosen on their own, so a round bracket may close
  // a square one, and the name between them needs at least one letter, digit or underscore.
  const std::string bracketed = "([(]|[\\[])[a-zA-Z0-9_]+([)]|[\\]])";
  EXPECT_EQ(program_pattern_text(R::signed_kind), "(-)?" + kinds);
  EXPECT_EQ(program_pattern_text(R::anchored_kind), "^(-)?" + kinds);
  EXPECT_EQ(program_pattern_text(R::bracketed_name), bracketed);
  EXPECT_EQ(program_pattern_text(R::reference), kinds + bracketed);
  EXPECT_EQ(program_pattern_text(R::component_reference), "(-)?" + kinds + bracketed + "[.]" + components);
  // The template variable wraps the signed component reference in "$" and a second free pair of
  // brackets, so "$[P(12).re)" is admitted.
  EXPECT_EQ(program_pattern_text(R::template_variable),
            "[$]([(]|[\\[])(-)?" + kinds + bracketed + "[.]" + components + "([)]|[\\]])");
  EXPECT_EQ(program_pattern_text(R::format), "([%][0-9.]*(lf|s))");
  // Blanks are allowed only between ")" and "=", and the format must follow "=" directly.
  EXPECT_EQ(program_pattern_text(R::format_directive),
            "[.]Format[(]" + components + "[)][ ]*[=]([%][0-9.]*(lf|s))");
}

// One role applied to one subject, with the text the match must copy out; the note names the case
// in the failure trace.
struct RoleCase {
  PatternRole role;
  std::string subject;
  const char* found;  // the matched text, nullptr for none
  const char* note;
};

// The cases where "hoe" is found rely on the match ending further right even though "ho" comes
// first in the component alternation.
const RoleCase kRoleCases[] = {
    {R::template_variable, "X $(P(12).re) Y", "$(P(12).re)", "round brackets"},
    {R::template_variable, "$[-K[A7].z]", "$[-K[A7].z]", "square brackets, minus sign"},
    {R::template_variable, "$[P(12).re)", "$[P(12).re)", "brackets need not pair"},
    {R::template_variable, "$(P(12).hoe)", "$(P(12).hoe)", "hoe, not ho"},
    {R::template_variable, "a $(P(1).x) b $(H(2).hoe)", "$(P(1).x)", "the first of two"},
    {R::template_variable, "$(P(12).foo)", nullptr, "unknown component"},
    {R::template_variable, "$(E(12).nx)", nullptr, "kind E is not admitted"},
    {R::template_variable, "$(P(12)re)", nullptr, "point missing"},
    {R::template_variable, "$(P().re)", nullptr, "empty name"},
    {R::component_reference, "-K[A7].z", "-K[A7].z", "signed"},
    {R::signed_reference, "P(12).re", "P(12)", "reference part"},
    {R::anchored_kind, "-K[A7]", "-K", "sign and kind"},
    {R::anchored_kind, "xP(1)", nullptr, "anchored at the start"},
    {R::reference, "x K[A_7]", "K[A_7]", "square brackets"},
    {R::object_name, "(A_7b)", "A_7b", "name inside brackets"},
    {R::format_directive, ".Format(ho)=%.3lf", ".Format(ho)=%.3lf", "directive"},
    {R::format_directive, ".Format(pnr)   =%s", ".Format(pnr)   =%s", "blanks before ="},
    {R::format_directive, ".Format(ho)= %.3lf", nullptr, "no blank after ="},
    {R::format_directive, ".Format(hx)=%s", nullptr, "unknown component"},
    {R::format, ".Format(ho)=%.3lf", "%.3lf", "format inside a directive"},
    {R::format, "%-8.3lf", nullptr, "flags are not part of a format"},
    {R::component, ".Format(hoe)=%s", "hoe", "component inside a directive"},
    {R::comment_start, "  ; note", "  ; ", "blanks, semicolon, blanks"},
    {R::comment_start, "#", "#", "hash"},
    {R::comment_start, ":x", ":", "colon"},
    {R::comment_start, "x ; y", nullptr, "not at the start"},
    {R::token, "\"Netz Nord\", x", "\"Netz Nord\"", "quoted with its quotes"},
    {R::token, "  deg  ", "deg", "run without blanks"},
    {R::token, "Gon,x", "Gon", "comma ends a run"},
    {R::token, "\"\"", "\"\"", "two quotes are a run, not a quoted text"},
    {R::quoted, "Projekt = \"Netz Nord\"", "\"Netz Nord\"", "quoted"},
    {R::quoted, "Projekt = Netz Nord", nullptr, "no quotes"},
    {R::date, "am 31.12.2013", "31.12.2013", "date"},
    {R::time, "um 23:59:59", "23:59:59", "time"},
    {R::false_words, "Symbols = falsch", "falsch", "false word"},
    {R::identifier, "  _key2 = 1", "_key2", "identifier"},
    {R::value, "t.tpl Output=x", "t.tpl", "value without blanks"},
};

TEST(ProgramPatterns, RolesOnRealisticLines) {
  // The set is compiled before `program_pattern` is asked for any role.
  compile_program_patterns();
  for (const RoleCase& c : kRoleCases) {
    SCOPED_TRACE(std::string(c.note) + ": " + c.subject);
    std::string found;
    // An empty result means no match; otherwise `found` holds the matched text, which is compared
    // with the expected text.
    std::optional<std::size_t> after = match_copy(c.subject, program_pattern(c.role), found);
    if (!c.found) {
      EXPECT_FALSE(after);
    } else {
      ASSERT_TRUE(after);
      EXPECT_EQ(found, c.found);
    }
  }
  // The set is released so the next test starts without compiled patterns.
  release_program_patterns();
}

TEST(ProgramPatterns, ReleasedSetIsCompiledAgainOnUse) {
  compile_program_patterns();
  release_program_patterns();
  // The integer pattern is not anchored, so "x12" must match after the set has been compiled again
  // on this use.
  EXPECT_TRUE(match("x12", program_pattern(R::integer)));
}

TEST(ProgramPatterns, PatternThatDoesNotCompileIsFatal67) {
  // Both streams go to temporary files, so the fatal message can be read back and the console
  // output stays out of the test log.
  std::FILE* error_file = std::tmpfile();
  std::FILE* console_sink = std::tmpfile();
  set_error_stream(error_file);
  set_console_stream(console_sink);
  try {
    // "(ab" has no closing bracket, so it cannot compile; the call must end the run by throwing
    // `RunEnd` instead of returning.
    compile_or_fail("(ab");
    ADD_FAILURE() << "no fatal message";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_code, 67);
  }
  // Writing left the file position at the end, so the file is rewound before it is read.
  std::rewind(error_file);
  char line[256] = {};
  std::string written;
  while (std::fgets(line, sizeof line, error_file)) written += line;
  EXPECT_NE(written.find("E0067 : Interner Fehler bei Pattern-Compilation"), std::string::npos) << written;
  // The default streams are restored before the files are closed, so that no later message is
  // written to a closed file.
  set_error_stream(nullptr);
  set_console_stream(nullptr);
  std::fclose(error_file);
  std::fclose(console_sink);
}

}  // namespace
}  // namespace quavi
