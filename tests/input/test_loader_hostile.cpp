// Hostile input: overlong lines, binary bytes, numbers that overflow or are no numbers, a last
// line without its end, deep nesting, a covariance record with thousands of values, and random
// byte mutations of a full input file. Every load must end normally or with a numbered
// message; the sanitizer build checks that none of them reads or writes out of bounds.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/message_table.h"
#include "input/directives.h"
#include "input/loader.h"
#include "input/records.h"
#include "loader_support.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

using testing::LoadOutcome;
using testing::load_path;
using testing::load_text;
using testing::reset_for_load;

class LoaderHostile : public ::testing::Test {
 protected:
  void TearDown() override { reset_for_load(); }
};

// A load ends normally (0) or with a message of the table.
void expect_sound(const LoadOutcome& outcome, const std::string& what) {
  EXPECT_GE(outcome.exit_code, 0) << what;
  EXPECT_LT(outcome.exit_code, kMessageCount) << what;
  if (outcome.exit_code > 1) {
    EXPECT_NE(outcome.error_text.find("E0"), std::string::npos) << what << ": " << outcome.error_text;
  }
}

struct HostileCase {
  const char* name;
  std::string input;
};

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_F(LoaderHostile, EveryHostileTextEndsSoundly) {
  const HostileCase cases[] = {
      {"100000 letters", std::string(100000, 'x') + "\nHo 1 10.00\n"},
      {"100000 equals signs in a settings section", "Projekt" + std::string(100000, '=') + "\nHo 1 10.00\n"},
      {"a record with a 100000-digit code", "P 1 00 1.00 2.00 " + std::string(100000, '9') + "\nHo 1 10.00\n"},
      {"a 100000-character quoted remark", "Bemerkung = \"" + std::string(100000, 'r') + "\"\nHo 1 10.00\n"},
      {"a typed line of 100000 names", "Ho " + repeated("1 ", 50000) + "\n"},
      {"NUL bytes", std::string("P 1\0 00 1.0 2.0\nHo 1 10.00\n\0\0\0\n", 31)},
      {"binary bytes", std::string("\xff\xfe\x01\x02 = \x80\n.\x7f\x1b\nHo 1 10.00\n\xc3\xa4=\xc3\n")},
      {"numbers that overflow or are none",
       "P 1 00 1e999 nan\nP 2 00 inf -inf\nH 1 0 1e-999\nt = 1e999\nHo 1 1e999\nHo 1 nan 0.0\n"},
      {"no line end at the end", "P 1 00 1.00 2.00\nHo 1 10.00"},
      {"ends inside a record", "Ho 1 10.00\nP 1 0"},
      {"200 nested sections", repeated(".Unbekannte\n", 200) + "Ho 1 10.00\n" + repeated(".End\n", 250)},
      {"a q record with thousands of values", "Ho 1 10.00\nHo 1 11.00\nq " + repeated("0.5 ", 5000) + "\n"},
      {"q records beyond the observations", "Ho 1 10.00\nq 1.0\nq 2.0\nq 3.0 4.0\n"},
      {"q record with zero and negative variances", "Ho 1 10.00\nHo 1 11.00\nq 0.0 0.5\nq -4.0\n"},
      {"only comments", "; a\n;b\n"},
      {"empty file", ""},
  };
  for (const HostileCase& c : cases) {
    reset_for_load();
    expect_sound(load_text(c.input, "hostile"), c.name);
  }
}

TEST_F(LoaderHostile, LongLinesAreReadWholeAsOneLine) {
  // 4097 characters fill one read; the rest of the line and its end still belong to the same
  // line, so the unknown keyword on the next line of the file is cited as line 2.
  reset_for_load();
  LoadOutcome outcome = load_text(std::string(4097, 'x') + "abc\n.Falsch\nHo 1 10.00\n");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_NE(outcome.error_text.find("W0058 [   2]"), std::string::npos) << outcome.error_text;
  EXPECT_EQ(outcome.error_text.find("W0058 [   3]"), std::string::npos) << outcome.error_text;
}

TEST_F(LoaderHostile, ALineBeyondTheLongestEndsWithMessage183OnItsLine) {
  reset_for_load();
  LoadOutcome outcome = load_text("Ho 1 10.00\n;" + std::string(kLongestLine, 'x') + "\nHo 1 11.00\n");
  EXPECT_EQ(outcome.exit_code, 183);
  EXPECT_NE(outcome.error_text.find("E0183 : Zeile ist l\xE4nger als 262144 Zeichen in Zeile    2 "), std::string::npos)
      << outcome.error_text;
}

TEST_F(LoaderHostile, DeepNestingWarnsOncePerKeywordBeyondTheStack) {
  // The initial section and 121 pushes fill the 122 entries; keywords 122 to 200 are not pushed.
  reset_for_load();
  LoadOutcome outcome = load_text(repeated(".Unbekannte\n", 200) + "Ho 1 10.00\n");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.warnings, 79);
  EXPECT_NE(outcome.error_text.find("W0122 [ 122]: Max. Verschachtlungstiefe (122) erreicht bei .Unbekannte."),
            std::string::npos);
  EXPECT_EQ(section_stack().entries.size(), static_cast<std::size_t>(kSectionStackDepth));
}

TEST_F(LoaderHostile, MissingFileEndsWithMessage28) {
  reset_for_load();
  LoadOutcome outcome = load_path("/nonexistent/folder/net.mka");
  EXPECT_EQ(outcome.exit_code, 28);
}

// A full input text: every section and most record kinds, so that mutations reach every path.
const char kFullInput[] =
    "Projekt = \"Mutationen\"\nEinheitWinkel = gon\nZielweitenTyp = km\nt = 1.50\n"
    ".Datumspunkte\nP 1 00 1000.000 2000.000\nP 2 00 1100.000 2050.000\nH 1 0 100.000\n.End\n"
    ".Unbekannte\nP 3 11 1050.000 2100.000 \"Code\"\nH 3 1 101.000\nK 4 111 1.0 2.0 3.0\n"
    "p M1 1 1.000\n.End\n"
    ".Beobachtungen\ns S 0.003 2.0 0.0\ns H 0.50\nS 1 0 0.0000\nM 2 H 0.0000\nM 3 H 50.1234\nM 3 S 111.803\n"
    "M 2 V 100.0000\nS 3 0 10.0000\nM 1 H 12.3456\nM 2 H 80.0000\nHo 3 1050.01\nRe 3 2100.02 0.01\nq 1.0 0.2\n"
    "q 2.0\n.notdeletable\nhoe 3 101.00\n.End\n.End\n"
    ".Funktionen\nRelativeKonfidenzellipse = 1 3\nHo 3 0.0\n.End\n"
    ".del\nRe 3 2100.50\n.End\n"
    ".Plot\nSymbols = 1\nSelection = 1 2 3\n.End\n.VRML\nScale = 1.0 2.0 3.0\n.End\n"
    ".Modell File=a.tpl Output=a.out\n.Residuen Output=r.out Select=H\n"
    ".Korrelation\nOutput = k.out\nSelect = P(1).ho P(3).re\n.End\n"
    ".Command\nCommand = true\n.End\n/* Kommentar\nP 9 00 0 0\n*/\n"
    "P 5 00 1.0 2.0 ; Rest\n";

TEST_F(LoaderHostile, FullInputLoads) {
  reset_for_load();
  LoadOutcome outcome = load_text(kFullInput, "full");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_text;
}

// 10000 loads of the full text with one to four random byte changes each (fixed seed): a
// byte replaced by any byte, deleted, or a byte inserted.
TEST_F(LoaderHostile, RandomMutationsNeverCrash) {
  std::mt19937 random(20240611u);
  const std::string original(kFullInput);
  std::string path = testing::scratch_dir("mutation") + "/net.mka";
  int ended_by_message = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string text = original;
    int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes && !text.empty(); ++c) {
      std::size_t at = random() % text.size();
      char byte = static_cast<char>(random() % 256);
      switch (random() % 3) {
        case 0: text[at] = byte; break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, byte); break;
      }
    }
    testing::write_file(path, text);
    reset_for_load();
    LoadOutcome outcome = load_path(path);
    ASSERT_GE(outcome.exit_code, 0) << "round " << round;
    ASSERT_LT(outcome.exit_code, kMessageCount) << "round " << round;
    if (outcome.exit_code != 0) ++ended_by_message;
  }
  std::remove(path.c_str());
  // Most single-byte changes leave a readable file; many others hit a record's checks.
  EXPECT_GT(ended_by_message, 0);
  EXPECT_LT(ended_by_message, 10000);
}

}  // namespace
}  // namespace quavi
