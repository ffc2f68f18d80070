// The matcher's semantics on one table of cases, and match-and-copy and substitute-all.
// Expected starts and lengths are worked out by hand from the matching rules in
// input/pattern.h; the notes say which rule a case shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "input/pattern.h"

namespace quavi {
namespace {

// A start of kNone marks a case that must not match; its length is then never checked, so those
// rows carry 0 there.
constexpr long kNone = -1;

// One row of the match table: the expected start and length are compared with both the value
// match() returns and the record last_match() keeps, and the note only labels the failing case in
// the trace.
struct MatchCase {
  const char* pattern;
  std::string subject;
  long start;  // kNone: no match
  long length;
  const char* note;
};

// The rows are grouped by the rule they show. Each is compiled afresh in the loop below, so no row
// depends on the one before. Example, "b|abc" on "xabc": no branch matches at 0; at 1 "abc" spans
// 3, so the start is 1 even though "b" is listed first.
const MatchCase kMatchCases[] = {
    // Leftmost start, then the end the rules give.
    {"[0-9]+", "x12y", 1, 2, "digits inside a word"},
    {"a.c", "xabcx", 1, 3, "any character"},
    {"[a-c]+", "xxbcax", 2, 3, "range class"},
    {"[^a-c]+", "abxyc", 2, 2, "negated class"},
    {"b|abc", "xabc", 1, 3, "leftmost start wins over an earlier-listed branch"},
    // Alternatives: the one ending further right wins, whatever its order.
    {"true|1|wahr", "10", 0, 1, "not anchored: inside a number"},
    {"true|1|wahr", "untrue", 2, 4, "not anchored: inside a word"},
    {"true|1|wahr", "falsch", kNone, 0, "no true word"},
    {"a|ab", "abc", 0, 2, "longer alternative wins"},
    {"ab|a", "abc", 0, 2, "longer alternative wins when listed first too"},
    {"a|ab|abc", "abcd", 0, 3, "longest of three"},
    {"(a|ab)c", "abc", 0, 3, "the alternative's end includes the rest"},
    {"(a|ab)(c|bcd)", "abcd", 0, 4, "first branch reaching the subject's end is taken"},
    // Groups inside alternatives (both compile to different code).
    {"(ab)d|c", "abd", 0, 3, "group in the first branch"},
    {"(ab)d|c", "abc", 2, 1, "group in the first branch, second branch matches"},
    {"(ab|d)c", "abc", 0, 3, "alternation inside a group, rest after it"},
    {"(ab|d)c", "dc", 0, 2, "alternation inside a group, second branch"},
    {"(ab|d)c", "abd", kNone, 0, "the rest after the group is required"},
    {"(a|b|c)d", "ad", 0, 2, "three alternatives in a group"},
    {"a|(b|c)d", "ad", 0, 1, "alternation as the second branch's first atom"},
    {"a|(b|c)d", "cd", 0, 2, "alternation as the second branch's first atom"},
    // Anchors.
    {"^a", "abc", 0, 1, "start anchor at position 0"},
    {"^b", "abc", kNone, 0, "start anchor elsewhere"},
    {"a(^b|c)", "ab", kNone, 0, "start anchor tests the position, not the attempt"},
    {"a(^b|c)", "ac", 0, 2, "second branch without anchor"},
    {"c$", "abc", 2, 1, "end anchor"},
    {"x+$", "xxaxx", 3, 2, "end anchor after a closure"},
    {"$", "abc", kNone, 0, "no position is tried at the end of the subject"},
    // Empty subjects and empty matches.
    {"[^\n]*", "\n", 0, 0, "empty match before a newline"},
    {"[^\n]*", "", kNone, 0, "an empty subject never matches"},
    {"x*", "", kNone, 0, "not even a pattern matching the empty text"},
    {"x*", "abc", 0, 0, "empty match at the first position"},
    {"b*", "abc", 0, 0, "an empty match at 0 beats a longer one further right"},
    {".", "x", 0, 1, "any character"},
    {"[]", "abc", kNone, 0, "an empty class matches nothing"},
    {"[^]", "abc", 0, 1, "an empty negated class matches any character"},
    // Closures: greedy, backing off one repetition at a time.
    {"a+", "baaa", 1, 3, "one or more"},
    {"a*ab", "aaab", 0, 4, "star backs off to fewer repetitions"},
    {"a*aab", "aab", kNone, 0, "star tries no repetition only when its body fails"},
    {"a*b", "b", 0, 1, "star without a repetition when the body fails"},
    {"a?ab", "ab", 0, 2, "optional backs off to none"},
    {"ab?c", "ac", 0, 2, "optional absent"},
    {"ab?c", "abc", 0, 3, "optional present"},
    {"(ab)+", "xababa", 1, 4, "group closure"},
    {"(a|b)*c", "abbac", 0, 5, "closure over an alternation"},
    {"(a*)*", "aaa", 0, 3, "nested star"},
    {"(a?)*", "b", 0, 0, "a repetition that consumes nothing ends the closure"},
    {"(a*)*b", "aaac", kNone, 0, "nested star without the final atom"},
    // The number pattern of the settings: at least two digits.
    {"[-+]?[0-9]+[.]?[0-9]+", "5", kNone, 0, "a single digit is no number"},
    {"[-+]?[0-9]+[.]?[0-9]+", "07", 0, 2, "two digits"},
    {"[-+]?[0-9]+[.]?[0-9]+", "-1.5", 0, 4, "sign, point"},
    {"[-+]?[0-9]+[.]?[0-9]+", "x = 12.5e3", 4, 4, "no exponent"},
    {"[-+]?[0-9]+[.]?[0-9]+", "t = 2", kNone, 0, "single digit after the key"},
    {"[-+]?[0-9]+[.]?[0-9]+", "1.", kNone, 0, "a digit must follow the point"},
    // Escapes.
    {"\\t", "a\tb", 1, 1, "tab escape"},
    {"\\101", "xA", 1, 1, "octal escape"},
    {"\\.", "a.b", 1, 1, "escaped dot is a literal"},
    {"a\\*", "aa*", 1, 2, "escaped star is a literal"},
    {"[\\]]", "a]b", 1, 1, "escaped bracket in a class"},
    {"[\\[]", "[", 0, 1, "escaped opening bracket in a class"},
    {"[a-]", "x-y", 1, 1, "trailing dash in a class"},
    {"(-)?(P|K)", "x-K", 1, 2, "optional sign before a kind letter"},
    {"(-)?(P|K)", "xK", 1, 1, "kind letter without sign"},
};

// Each search here begins at position 0, so the offset last_match() records must equal the start.
// A failed match must leave found false, which also shows that it overwrites the record the
// previous row left behind.
TEST(PatternMatch, Table) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(std::string(c.pattern) + " on \"" + c.subject + "\": " + c.note);
    CompiledPattern pattern;
    ASSERT_TRUE(compile(c.pattern, pattern));
    // match() searches from the default position 0 and also fills the shared last_match() record
    // checked below.
    std::optional<std::size_t> start = match(c.subject, pattern);
    if (c.start == kNone) {
      EXPECT_FALSE(start.has_value());
      EXPECT_FALSE(last_match().found);
      continue;
    }
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(static_cast<long>(*start), c.start);
    EXPECT_TRUE(last_match().found);
    EXPECT_EQ(static_cast<long>(last_match().start), c.start);
    EXPECT_EQ(static_cast<long>(last_match().offset), c.start);
    EXPECT_EQ(static_cast<long>(last_match().length), c.length);
  }
}

// In "12 x345", searching from 2 skips the run "12" at 0. The first digit run after it starts at 4
// with length 3, while offset keeps the position 2 where the search began. A search from 7, the
// subject's length, has no position left to try.
TEST(PatternMatch, SearchFromAPositionReportsBothStartAndOffset) {
  CompiledPattern digits;
  ASSERT_TRUE(compile("[0-9]+", digits));
  std::optional<std::size_t> start = match("12 x345", digits, 2);
  ASSERT_TRUE(start);
  EXPECT_EQ(*start, 4u);
  EXPECT_EQ(last_match().start, 4u);
  EXPECT_EQ(last_match().offset, 2u);  // from where the search began
  EXPECT_EQ(last_match().length, 3u);
  EXPECT_FALSE(match("12 x345", digits, 7));  // nothing left to search
}

// A default-constructed pattern has never been compiled and finds no match even in a non-empty
// subject.
TEST(PatternMatch, DefaultPatternMatchesNothing) {
  CompiledPattern nothing;
  EXPECT_FALSE(match("abc", nothing));
}

// The return value is start plus length: "123" starts at 2 and is 3 long, so 5. On a failed match
// the copy is overwritten with an empty text, not left as "123".
TEST(PatternMatch, MatchCopyReturnsThePositionAfterTheMatch) {
  CompiledPattern digits;
  ASSERT_TRUE(compile("[0-9]+", digits));
  std::string copy = "old";
  EXPECT_EQ(match_copy("ab123cd", digits, copy), std::optional<std::size_t>(5));
  EXPECT_EQ(copy, "123");
  // The second call reuses the copy from the first, so the empty result shows that a miss clears
  // it.
  EXPECT_FALSE(match_copy("abcd", digits, copy));
  EXPECT_EQ(copy, "");
}

// One substitution case: count is what substitute_all returns, the number of replacements made,
// and expected is the text after it has been edited in place.
struct SubstituteCase {
  const char* pattern;
  const char* replacement;
  std::string text;
  std::string expected;
  int count;
  const char* note;
};

// Worked case "  " to " " on "a    b": the pair at 1 becomes one blank and the search resumes at
// 3, after the matched text, not the replacement. The pair at 3 is replaced too, giving "a  b" and
// a count of 2. The output is never rescanned.
const SubstituteCase kSubstituteCases[] = {
    {"x", "[&]", "axbx", "a[x]b[x]", 2, "& stands for the match"},
    {"\n", "", "ab\ncd\n", "abcd", 2, "plot text: line ends removed"},
    {";", "", "a;b;", "ab", 2, "plot text: semicolons removed"},
    {"  ", " ", "a    b", "a  b", 2, "plot text: two blanks to one, search goes on after it"},
    {"\\\\", "/", "a\\b\\c", "a/b/c", 2, "plot text: backslashes to slashes"},
    {"x", "\\&\\t", "axb", "a&\tb", 1, "escapes in the replacement"},
    {"q", "z", "abc", "abc", 0, "no match leaves the text"},
    {"^a", "b", "aaa", "baa", 1, "the start anchor holds only at the text's start"},
    {"[0-9]+", "<&>", "a1b22c333", "a<1>b<22>c<333>", 3, "longest runs"},
    // An empty match keeps the next character and moves on behind it: at 0 (before a), the
    // run b at 1, an empty match at 2 (before c); the empty rest is never searched.
    {"b*", "-", "abc", "-a--c", 3, "empty matches advance"},
    {"x", "y", "", "", 0, "empty text"},
};

// The text is copied first because substitute_all rewrites its argument, and the table rows must
// stay unchanged.
TEST(PatternSubstitute, Table) {
  for (const SubstituteCase& c : kSubstituteCases) {
    SCOPED_TRACE(c.note);
    std::string text = c.text;
    EXPECT_EQ(substitute_all(c.pattern, c.replacement, text), c.count);
    EXPECT_EQ(text, c.expected);
  }
}

// A pattern that does not compile inside substitute_all is a fatal error: it ends the run by
// throwing RunEnd with exit code 67. The error and console streams go to temporary files so the
// message does not reach the test's output.
TEST(PatternSubstitute, MalformedPatternIsAnInternalError) {
  std::string text = "abc";
  set_error_stream(std::tmpfile());
  std::FILE* console_sink = std::tmpfile();
  set_console_stream(console_sink);
  try {
    substitute_all("a**", "x", text);
    // This line is reached only if substitute_all returns normally instead of throwing.
    FAIL() << "no fatal message";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_code, 67);
  }
  // The message streams are reset, and the console stream is detached, before the temporary
  // console file is closed, so the message code no longer holds a pointer to a closed file.
  reset_messages();
  set_console_stream(nullptr);
  std::fclose(console_sink);
}

}  // namespace
}  // namespace quavi
