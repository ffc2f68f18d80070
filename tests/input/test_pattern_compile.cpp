// The pattern compiler: the byte code it produces, the texts it refuses and its size limits.
#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "input/pattern.h"

namespace quavi {
namespace {

struct CodeCase {
  const char* pattern;
  std::string code;  // derived by hand from the code format in input/pattern.h
};

// Operand bytes are written as escapes: "\x0c" is a length of 12.
const CodeCase kCodeCases[] = {
    {"ab", "cacbe"},
    {"a.$", "ca.$e"},
    {"^a", "^cae"},
    {"a|b", "|caecbe"},
    {"a|b|c", "|cae|cbeccee"},  // three branches nest to the right
    {"[0-9]+", std::string("+\x0c[\x0a") + "0123456789e"},
    {"[^\n]*", "*\x03]\x01\ne"},
    {"(ab)*", "*\x04" "cacbe"},              // a group of one branch only groups
    {"(a|b)?", "?\x07|caecbee"},
    {"(ab)d|c", "|cacbcdecce"},
    {"(ab|d)c", "|cacbecdecce"},
    {"\\101\\n\\t\\.", "cAc\nc\tc.e"},     // octal, newline, tab, escaped dot
    {"[a-]", "[\x02" "a-e"},                // "-" before "]" is a member
    {"[-a]", "[\x02-ae"},                   // "-" first is a member
    {"[\\]x]", "[\x02]xe"},                 // escaped "]" inside a class
    {"[z-a]", std::string("[\x00", 2) + "e"},  // a reversed range adds nothing
    {"[]", std::string("[\x00", 2) + "e"},
};

TEST(PatternCompile, ProducesTheDocumentedCode) {
  for (const CodeCase& c : kCodeCases) {
    CompiledPattern pattern;
    ASSERT_TRUE(compile(c.pattern, pattern)) << c.pattern;
    EXPECT_EQ(pattern.code(), c.code) << c.pattern;
  }
}

struct Failure {
  std::string pattern;
  const char* why;
};

const Failure kFailures[] = {
    {"a**", "two closure characters in a row"},
    {"a+?", "two closure characters in a row"},
    {"(ab", "unclosed group"},
    {"a(b|c", "unclosed group"},
    {"[abc", "unclosed class"},
    {"[a-", "unclosed class after a range start"},
    {"", "empty pattern: a branch needs an atom"},
    {"|a", "empty first branch"},
    {"a|", "empty last branch"},
    {"a||b", "empty middle branch"},
    {"()", "empty group"},
    {"*a", "closure character at the start of an atom"},
    {"+a", "closure character at the start of an atom"},
    {"?a", "closure character at the start of an atom"},
    {")", "stray closing bracket"},
    {"a)", "text left over"},
    {"a]", "text left over"},
    {"^", "anchor without an atom"},
    {"a^b", "start anchor inside a branch"},
    {"^^a", "two start anchors"},
    {"a\\", "backslash at the end"},
    {"\\0", "octal escape of code 0 would end the code"},
    {"\\400", "octal escape above 255"},
    {"[\\0]", "class member of code 0"},
    {std::string("a\0b", 3), "NUL in the text"},
};

TEST(PatternCompile, RefusesMalformedTexts) {
  for (const Failure& f : kFailures) {
    CompiledPattern pattern;
    EXPECT_FALSE(compile(f.pattern, pattern)) << f.why << ": " << f.pattern;
    EXPECT_TRUE(pattern.empty()) << f.pattern;
  }
}

TEST(PatternCompile, FailureEmptiesAPreviouslyCompiledPattern) {
  CompiledPattern pattern;
  ASSERT_TRUE(compile("abc", pattern));
  EXPECT_FALSE(compile("a**", pattern));
  EXPECT_FALSE(match("abc", pattern));
}

// A class holds at most 255 members; \001-\377 is exactly 255.
TEST(PatternCompile, ClassBodyLimit) {
  CompiledPattern pattern;
  EXPECT_TRUE(compile("[\\001-\\377]", pattern));
  EXPECT_FALSE(compile("[\\001-\\377a]", pattern));
  EXPECT_FALSE(compile("[^\\001-\\377a]", pattern));
}

// A closure body is shorter than 256 bytes: a group of n literals is 2n bytes of body.
TEST(PatternCompile, ClosureBodyLimit) {
  CompiledPattern pattern;
  EXPECT_TRUE(compile("(" + std::string(127, 'a') + ")*", pattern));  // 254 bytes
  EXPECT_FALSE(compile("(" + std::string(128, 'a') + ")*", pattern));  // 256 bytes
  // A class as body: '[', its count and its members.
  EXPECT_TRUE(compile("[" + std::string(253, 'a') + "]+", pattern));   // 255 bytes
  EXPECT_FALSE(compile("[" + std::string(254, 'a') + "]+", pattern));  // 256 bytes
}

// The code buffer holds 4096 bytes with the NUL: n literals need 2n + 1 bytes.
TEST(PatternCompile, CodeBufferLimit) {
  CompiledPattern pattern;
  ASSERT_TRUE(compile(std::string(2047, 'a'), pattern));
  EXPECT_EQ(pattern.code().size(), 4095u);
  EXPECT_FALSE(compile(std::string(2048, 'a'), pattern));
  EXPECT_FALSE(compile(std::string(1000000, 'a'), pattern));
  EXPECT_FALSE(compile(std::string(3000, 'a') + "|b", pattern));
}

TEST(PatternCompile, GroupNestingIsBounded) {
  CompiledPattern pattern;
  EXPECT_TRUE(compile(std::string(200, '(') + "a" + std::string(200, ')'), pattern));
  EXPECT_FALSE(compile(std::string(201, '(') + "a" + std::string(201, ')'), pattern));
  EXPECT_FALSE(compile(std::string(1000000, '('), pattern));
}

// Code the interpreter cannot walk ends the run with exit code 1.
TEST(PatternCompile, CorruptCodeEndsTheRun) {
  const std::string corrupt[] = {"x", "c", "[\x05" "ab", "|cae", "*\x09" "ca"};
  for (const std::string& code : corrupt) {
    testing::internal::CaptureStderr();
    try {
      pattern_from_code(code);
      ADD_FAILURE() << "accepted " << code;
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.exit_code, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "In match_term:  can't happen\n");
  }
}

}  // namespace
}  // namespace quavi
