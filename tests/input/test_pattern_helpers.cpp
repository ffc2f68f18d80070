// The readers built on the pattern set, on tables of realistic input lines. Expected values
// follow from the patterns by hand: each reader takes the first match anywhere in its text.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "input/pattern_helpers.h"

namespace quavi {
namespace {

struct SettingsCase {
  std::string line;
  bool is_setting;
  const char* key;
  std::string value;
};

const SettingsCase kSettingsCases[] = {
    {"Projekt = \"Netz Nord\"\n", true, "Projekt", " \"Netz Nord\""},
    {"Erdradius=6383000\n", true, "Erdradius", "6383000"},
    {"  t = 2.0\n", true, "t", " 2.0"},
    {"\tTextSize = 14\n", true, "TextSize", " 14"},
    {"EinheitWinkel=deg ; old unit\n", true, "EinheitWinkel", "deg ; old unit"},
    {"Selection = P1 P2\tP3\r\n", true, "Selection", " P1 P2\tP3\r"},
    {"Bemerkung = \"a=b\"\n", true, "Bemerkung", " \"a=b\""},
    {"P 1 00 x=5\n", true, "P", "5"},  // any word followed by a "=" somewhere
    {"Unbekannt = 3\n", true, "Unbekannt", " 3"},
    {"key=\n", true, "key", ""},
    {"key=", true, "key", ""},  // last line without its newline
    {"; Projekt = x\n", false, nullptr, ""},
    {"   # x=1\n", false, nullptr, ""},
    {":x=1\n", false, nullptr, ""},
    {".Plot\n", false, nullptr, ""},
    {".Format(ho)=%.3lf\n", false, nullptr, ""},
    {"P 1 00 100.0 200.0\n", false, nullptr, ""},
    {"123 = 5\n", false, nullptr, ""},  // no identifier: digits cannot start one
    {"= 5\n", false, nullptr, ""},
    {"\n", false, nullptr, ""},
    {"", false, nullptr, ""},
};

TEST(PatternHelpers, SettingsLines) {
  for (const SettingsCase& c : kSettingsCases) {
    SCOPED_TRACE("line: " + c.line);
    std::optional<SettingsLine> setting = read_settings_line(c.line);
    ASSERT_EQ(setting.has_value(), c.is_setting);
    if (!setting) continue;
    EXPECT_EQ(setting->key, c.key);
    EXPECT_EQ(setting->value, c.value);
  }
}

struct PairsCase {
  std::string text;  // the directive text after its keyword, up to ";" or the line end
  std::vector<std::pair<std::string, std::string>> pairs;
};

const PairsCase kPairsCases[] = {
    {" File=t.tpl Output=t.out Typ=VRML", {{"File", "t.tpl"}, {"Output", "t.out"}, {"Typ", "VRML"}}},
    {" Select=All.x Mode=Multi", {{"Select", "All.x"}, {"Mode", "Multi"}}},
    {"Output=res.out", {{"Output", "res.out"}}},
    {" File=t.tpl ", {{"File", "t.tpl"}}},
    {" ; File=x", {}},             // a comment start ends the pairs
    {" File=a ;Output=b", {{"File", "a"}}},
    {" File= t.tpl", {{"File", ""}}},  // the value is the run right after "="
    {" File", {}},
    {" File=", {}},                // no value follows
    {"", {}},
};

TEST(PatternHelpers, KeyValuePairsOfADirective) {
  for (const PairsCase& c : kPairsCases) {
    SCOPED_TRACE("text: " + c.text);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string_view rest = c.text;
    while (std::optional<KeyValuePair> pair = next_pair(rest)) {
      pairs.emplace_back(pair->key, pair->value);
      ASSERT_LE(pair->next, rest.size());
      rest.remove_prefix(pair->next);
    }
    EXPECT_EQ(pairs, c.pairs);
  }
}

TEST(PatternHelpers, NextPairPositionIsRightAfterTheValue) {
  std::optional<KeyValuePair> pair = next_pair(" File=t.tpl Output=x");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->next, 11u);
}

struct NumberCase {
  std::string text;
  std::optional<double> number;
};

// Exact decimal values: strtod of the matched text.
const NumberCase kNumberCases[] = {
    {" 6383000", 6383000.0},
    {" 2.0", 2.0},
    {" -0.5", -0.5},
    {"05", 5.0},
    {"+12.25 m", 12.25},
    {"1.5.7", 1.5},
    {" 2", std::nullopt},     // a single digit is no number
    {"1e-3", std::nullopt},   // no exponent, and 3 alone is one digit
    {"5", std::nullopt},
    {"", std::nullopt},
    {"abc", std::nullopt},
};

TEST(PatternHelpers, Numbers) {
  for (const NumberCase& c : kNumberCases) EXPECT_EQ(find_number(c.text), c.number) << c.text;
}

struct IntegerCase {
  std::string text;
  std::optional<long> value;
};

const IntegerCase kIntegerCases[] = {
    {" 14", 14},
    {"x12y", 12},
    {"-3", 3},  // the integer pattern has no sign
    {"7", 7},
    {"99999999999999999999999", LONG_MAX},
    {"none", std::nullopt},
};

TEST(PatternHelpers, Integers) {
  for (const IntegerCase& c : kIntegerCases) EXPECT_EQ(find_integer(c.text), c.value) << c.text;
}

TEST(PatternHelpers, IsTrue) {
  const std::pair<const char*, bool> cases[] = {
      {" true", true}, {" 1", true},  {" wahr", true},   {" 10", true},   {" untrue", true},
      {" 0", false},   {" false", false}, {" ja", false}, {" TRUE", false}, {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(is_true(text), expected) << text;
}

struct TextCase {
  std::string text;
  std::optional<std::string> token;
  std::optional<std::string> quoted;
};

const TextCase kTextCases[] = {
    {" \"Netz Nord\" rest", "\"Netz Nord\"", "\"Netz Nord\""},
    {" deg", "deg", std::nullopt},
    {"gon,deg", "gon", std::nullopt},
    {" Gon\n", "Gon", std::nullopt},
    {"x \"a\" \"b\"", "x", "\"a\""},
    {"\"\"", "\"\"", std::nullopt},  // empty quotes: a run, not a quoted text
    {"   ", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
};

TEST(PatternHelpers, TokensAndQuotedTexts) {
  for (const TextCase& c : kTextCases) {
    EXPECT_EQ(find_token(c.text), c.token) << c.text;
    EXPECT_EQ(find_quoted(c.text), c.quoted) << c.text;
  }
}

}  // namespace
}  // namespace quavi
