// The matcher neither crashes nor runs away: long subjects against every program pattern, nested
// closures that make a plain backtracker exponential, and patterns as deep as the code buffer
// allows. Run under the sanitizers too, where a stack overflow or a bad index shows at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/pattern.h"
#include "input/program_patterns.h"

namespace quavi {
namespace {

constexpr std::size_t kLong = 100000;

std::string repeated(const std::string& piece, std::size_t length) {
  std::string text;
  text.reserve(length + piece.size());
  while (text.size() < length) text += piece;
  text.resize(length);
  return text;
}

// Bytes 1..255 from a fixed linear congruential sequence.
std::string noise(std::size_t length) {
  std::string text(length, ' ');
  std::uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(1 + (state >> 16) % 255);
  }
  return text;
}

std::vector<std::string> long_subjects() {
  return {
      std::string(kLong, 'a'),
      std::string(kLong, '1'),
      std::string(kLong, ' '),
      std::string(kLong, ','),
      "\"" + std::string(kLong - 1, 'a'),  // a quote that never closes
      repeated("$(P(", kLong),
      repeated("$[-K[A7].", kLong),  // references missing their component
      repeated(".Format(ho) =%", kLong),
      repeated("1.", kLong),
      repeated("-+", kLong),
      noise(kLong),
  };
}

TEST(PatternLimits, LongSubjectsAgainstEveryProgramPattern) {
  compile_program_patterns();
  const std::vector<std::string> subjects = long_subjects();
  for (int role = 0; role < kPatternRoleCount; ++role) {
    const CompiledPattern& pattern = program_pattern(static_cast<PatternRole>(role));
    for (const std::string& subject : subjects) {
      std::optional<std::size_t> start = match(subject, pattern);
      if (start) {
        EXPECT_LE(*start + last_match().length, subject.size());
      }
    }
  }
  release_program_patterns();
}

// Spot checks that the long searches also find the right thing.
TEST(PatternLimits, LongSubjectResults) {
  const std::string digits(kLong, '1');
  ASSERT_EQ(match(digits, program_pattern(PatternRole::integer)), std::optional<std::size_t>(0));
  EXPECT_EQ(last_match().length, kLong);
  ASSERT_EQ(match(digits, program_pattern(PatternRole::number)), std::optional<std::size_t>(0));
  EXPECT_EQ(last_match().length, kLong);

  EXPECT_FALSE(match("\"" + std::string(kLong - 1, 'a'), program_pattern(PatternRole::quoted)));

  // The variable sits at the very end, after 100000 characters of near misses.
  std::string line = repeated("$(P(1", kLong) + "$(P(12).hoe)";
  ASSERT_EQ(match(line, program_pattern(PatternRole::template_variable)),
            std::optional<std::size_t>(kLong));
  EXPECT_EQ(last_match().length, 12u);
}

struct Runaway {
  std::string pattern;
  std::string subject;
  long start;  // -1: none
  long length;
  const char* why;
};

std::string times(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(PatternLimits, NestedAndStackedClosuresStayBounded) {
  const std::string as(kLong, 'a');
  const Runaway cases[] = {
      {"(a*)*b", as, -1, 0, "nested stars, final atom missing"},
      {"((a|b)*)*c", repeated("ab", kLong), -1, 0, "nested star over an alternation"},
      {"(a|aa)*b", as, -1, 0, "overlapping alternatives under a star"},
      {"(x+x+)+y", std::string(kLong, 'x'), -1, 0, "the classic catastrophic pattern"},
      {"a*a*a*a*a*a*a*a*b", as, -1, 0, "stacked stars: polynomial for a plain backtracker"},
      // Each optional must give its character back: 2^30 paths for a plain backtracker.
      {times("a?", 30) + times("a", 30), std::string(30, 'a'), 0, 30, "optional chain"},
      {times("a?", 30) + times("a", 30), as, 0, 60, "optional chain, long subject"},
      // As deep as the code buffer allows.
      {times("a?", 1023), as, 0, 1023, "1023 nested optionals"},
      {times(".*", 1364), as, 0, static_cast<long>(kLong), "1364 stacked stars"},
      {times("(", 99) + "a*" + times(")*", 99) + "b", as, -1, 0, "99 nested stars"},
      {times("(a|", 100) + "b" + times(")", 100), std::string(kLong, 'b'), 0, 1, "deep alternation"},
  };
  for (const Runaway& c : cases) {
    SCOPED_TRACE(c.why);
    CompiledPattern pattern;
    ASSERT_TRUE(compile(c.pattern, pattern));
    std::optional<std::size_t> start = match(c.subject, pattern);
    if (c.start < 0) {
      EXPECT_FALSE(start);
    } else {
      ASSERT_TRUE(start);
      EXPECT_EQ(static_cast<long>(*start), c.start);
      EXPECT_EQ(static_cast<long>(last_match().length), c.length);
    }
  }
}

// Many closures, each visited at every position of a long subject, exceed the memo budget:
// the search gives up with no match instead of growing without limit.
TEST(PatternLimits, MemoBudgetEndsAHopelessSearch) {
  CompiledPattern pattern;
  ASSERT_TRUE(compile(times("a*", 1000) + "b", pattern));
  EXPECT_FALSE(match(std::string(kLong, 'a'), pattern));
}

TEST(PatternLimits, SubstituteOnALongText) {
  std::string text = repeated("x;", kLong);
  EXPECT_EQ(substitute_all(";", "", text), static_cast<int>(kLong / 2));
  EXPECT_EQ(text, std::string(kLong / 2, 'x'));
  text = std::string(kLong, 'b');
  EXPECT_EQ(substitute_all("a*", "", text), static_cast<int>(kLong));  // empty matches advance
  EXPECT_EQ(text, std::string(kLong, 'b'));
}

}  // namespace
}  // namespace quavi
