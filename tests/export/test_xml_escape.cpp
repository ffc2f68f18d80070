// The XML export's escaping: every character that would end an attribute or open markup is
// replaced by its entity, Latin-1 letters stay the bytes they are, and control characters,
// which XML 1.0 cannot carry, become "?".
#include <gtest/gtest.h>

#include <string>

#include "export/xml_export.h"

namespace quavi {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string escaped;
};

TEST(XmlEscape, ReplacesMarkupKeepsLatin1AndMasksControlCharacters) {
  const EscapeCase cases[] = {
      {"plain", "P12_a", "P12_a"},
      {"ampersand first", "&amp;", "&amp;amp;"},
      {"all four", "a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
      {"Latin-1 bytes", "M\xFChle \xC4\xDF", "M\xFChle \xC4\xDF"},
      {"apostrophe stays", "O'Neil", "O'Neil"},
      {"tab and newline stay", "a\tb\nc", "a\tb\nc"},
      {"control characters", std::string("a\x01" "b\x1F" "c\r", 6), "a?b?c?"},
      {"empty", "", ""},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(xml_escaped(c.text), c.escaped) << c.name;
}

}  // namespace
}  // namespace quavi
