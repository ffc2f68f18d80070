// Input that is easy to misread without a word: each case is a small input text that must
// give its numbered warning or error citing the line, with the exit code of the run; and
// inputs that are right (the example networks, the program's own report forms, the lines the
// report writes) must read to the same results, without any of these messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/assembly.h"
#include "input/settings.h"
#include "loader_support.h"
#include "model/observation_types.h"
#include "model/units.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

using testing::LoadOutcome;
using testing::load_path;
using testing::load_text;
using testing::reset_for_load;

// What the error file shows for message `number` given at input line `line` (verbosity 1):
// a warning's line tag, or a fatal message's number part and its " in Zeile" citation.
std::string warning_tag(int number, long line) {
  char text[32];
  std::snprintf(text, sizeof text, "W%04d [%4ld]: ", number, line);
  return text;
}

bool has_fatal(const std::string& errors, int number, long line) {
  char head[16], cite[32];
  std::snprintf(head, sizeof head, "E%04d : ", number);
  std::snprintf(cite, sizeof cite, " in Zeile %4ld ", line);
  std::size_t at = errors.find(head);
  return at != std::string::npos && errors.find(cite, at) != std::string::npos;
}

const PointRecord* point(const char* name) {
  NetworkTables& t = network_tables();
  if (!table_find_key(t.NAMENX, name)) return nullptr;
  if (!table_find(t.PUNKT, intern_point_name(name))) return nullptr;
  return &t.PUNKT.record;
}

ParameterRecord parameter(const char* name) {
  NetworkTables& t = network_tables();
  table_find_or_fail(t.PARAM, intern_parameter_name(name));
  return t.PARAM.record;
}

const ObservationRecord& observation(int n) {
  table_find_or_fail(network_tables().MWERT, n);
  return network_tables().MWERT.record;
}

struct MisreadCase {
  const char* name;
  std::string input;
  int exit_code;     // of the load: 0, or the fatal message's number
  int message;       // the warning or fatal message expected
  long line;         // the line it cites
  std::function<void()> check = [] {};  // what was read (only when the load ended normally)
};

std::ostream& operator<<(std::ostream& out, const MisreadCase& c) { return out << c.name; }

// A camera for the photos of the cases below.
const std::string kCamera = "C CAM 0 100 100 0 0 0 0 0 0 0 0 0 0\n";

const MisreadCase kMisreadCases[] = {
    // Decimal commas: read as far as the comma, 179,5267 was 179.
    {"decimal comma in an observation", "S 1 1 0.0\nM 2 H 179,5267\n", 161, 161, 2},
    {"decimal comma in a coordinate", "P 1 00 5000,25 2000.0\nHo 1 5000.0\n", 161, 161, 1},
    {"decimal comma in a typed line", "P 1 00 1.0 2.0\nHo 1 5000,25\n", 161, 161, 2},
    {"decimal comma in a setting", "t = 1,6\nHo 1 1.0\n", 161, 161, 1},
    // Text after a record's last field.
    {"a third number after value and sigma", "S 1 1 0.0\nM 2 H 86.2405 0.3 0.5\n", 0, 162, 2,
     [] {
       EXPECT_DOUBLE_EQ(observation(0).value, 86.2405);
       EXPECT_DOUBLE_EQ(observation(0).sigma, 0.3);
     }},
    // A number ends at a blank, the line end or a ';': what strtod would take in part (a second
    // point, a hexadecimal number, a mistyped digit) is no number. A missing value gives the
    // record's message (51, or 10 for a typed line), an optional one message 10. "750.0043.3" was 750.0043
    // with a sigma of 0.3, "7.50.0043" 7.5 with a sigma of 0.0043, "0x2EE" 750.
    {"a mistyped digit ends the number", "S 1 1 0.0\nM 2 H 86.24o5\n", 51, 51, 2},
    {"a value with two decimal points", "Ho 1 1.0\nHo 1 750.0043.3\n", 10, 10, 2},
    {"an observation with two decimal points", "S 1 1 0.0\nM 2 H 7.50.0043\n", 51, 51, 2},
    {"a hexadecimal value", "Ho 1 1.0\nHo 1 0x2EE\n", 10, 10, 2},
    {"a hexadecimal coordinate", "P 1 00 0x2EE 2.0\nHo 1 1.0\n", 51, 51, 1},
    {"a set-up's instrument height with two points", "S 1 1 0.0 1.5.2\nM 2 H 1.0\n", 10, 10, 1},
    {"a sigma with two decimal points", "Ho 1 1.0\nHo 1 750.0 0.3.1\n", 10, 10, 2},
    {"a covariance value with a letter", "Ho 1 1.0\nq 1.0x\n", 10, 10, 2},
    {"an exponent without digits", "Ho 1 1.0\ns Ho 0.5e\n", 51, 51, 2},
    // A NUL byte ended the line's text: a line starting with it was dropped, the rest of a
    // line after it was lost.
    {"a line starting with a NUL byte", "Ho 1 1.0\n" + std::string(1, '\0') + "Ho 1 2.0\nHo 1 3.0\n", 234, 234,
     2},
    {"a NUL byte inside a line", "Ho 1 1.0\nHo 1 2.0" + std::string(1, '\0') + " 0.5\n", 234, 234, 2},
    {"a NUL byte in a comment", "; x" + std::string(1, '\0') + "\nHo 1 1.0\n", 234, 234, 1},
    // A second accuracy line for a group replaces the first for all its observations, also
    // those read before it.
    {"a group accuracy given twice", "s Ho 0.5\nHo 1 1.0\ns Ho 0.7\nHo 1 2.0\n", 0, 235, 3},
    {"a height with a third number", "H 1 0 100.0 0.0 5.0\nHo 1 1.0\n", 0, 162, 1},
    {"a typed line with text after its sigma", "Ho 1 10.00 0.01 x\n", 0, 162, 1},
    {"a group accuracy with a fourth number", "s H 0.5 0 0 7\nHo 1 1.0\n", 0, 162, 1},
    {"a similarity transformation with an eighth value", "T T1 0 0 0 0 0 0 0 1 5\nHo 1 1.0\n", 0, 162, 1},
    {"a set-up whose instrument height is no number", "S 1 1 0.0 abc\nM 2 H 1.0\n", 0, 162, 1},
    {"a local system name with more text", "y SYS1 SYS2\nHo 1 1.0\n", 0, 162, 1},
    // Covariance rows that reach past the active observations (the first-pass count includes
    // the deleted one, so only the check after the last line can see it).
    {"a covariance row before the observations it reaches past", "q 1.0 0.5\nHo 1 1.0\n.del\nHo 1 2.0\n.End\n",
     173, 173, 1},
    {"a covariance row reaching a deleted observation", "Ho 1 1.0\n.del\nHo 1 2.0\n.End\nq 1.0 0.5\n", 173, 173, 5},
    {"more covariance rows than observations", "Ho 1 1.0\n.del\nHo 1 2.0\n.End\nq 1.0\nq 1.0\n", 173, 173, 6},
    {"a covariance row after a function and a deleted observation",
     ".Beobachtungen\nHo 1 1.0\n.End\n.del\nHo 1 2.0\n.End\nq 1.0 0.5\n.Funktionen\nHo 1 0.0\n.End\n", 173, 173, 7},
    // A row's diagonal is the observation's variance: zero or below gives it no weight.
    {"a covariance row with a zero variance", "Ho 1 1.0\nHo 1 2.0\nq 4.0 0.5\nq 0.0\n", 174, 174, 4},
    {"a covariance row with a negative variance", "Ho 1 1.0\nHo 1 2.0\nq -4.0 0.5\n", 174, 174, 3},
    // Settings where they are not read, and values that do not read.
    {"a target height inside .Beobachtungen",
     ".Beobachtungen\nS 1 1 0.0\nM 2 H 1.0\nt = 1.300\nM 2 V 100.0\n.End\n", 163, 163, 4},
    {"a setting inside .Unbekannte", ".Unbekannte\nEinheitWinkel = deg\n.End\nHo 1 1.0\n", 163, 163, 2},
    {"a number that is none", "t = abc\nHo 1 1.0\n", 164, 164, 1},
    {"an angle unit not in the list", "EinheitWinkel = Grad\nHo 1 1.0\n", 164, 164, 1},
    {"a flag that is neither", "\nReduktionAufReststrecke = vielleicht\nHo 1 1.0\n", 164, 164, 2},
    {"a project title without quotes", "Projekt = Netz Nord\nHo 1 1.0\n", 0, 165, 1,
     [] { EXPECT_EQ(settings().project, ""); }},
    // Encodings.
    {"a UTF-8 file is converted", "; \xC3\xA4nderung\nP M\xC3\xBChle 00 1.0 2.0\nHo M\xC3\xBChle 1.0\n", 0, 166, 1,
     [] { EXPECT_TRUE(point("M\xFChle")); }},
    {"a UTF-8 file with a byte order mark", "\xEF\xBB\xBFP M\xC3\xBChle 00 1.0 2.0\nHo M\xC3\xBChle 1.0\n", 0, 166, 1,
     [] { EXPECT_TRUE(point("M\xFChle")); }},
    {"a character outside ISO 8859-1", "Ho 1 1.0\nP \xE2\x82\xAC 00 1.0 2.0\n", 167, 167, 2},
    // Lines no reader takes.
    {"a mistyped record word", "S 1 1 0.0\nm 2 H 86.2405\nM 2 H 1.0\n", 0, 168, 2},
    {"a mistyped settings key", "Zielweitentyp = m\nHo 1 1.0\n", 0, 168, 1},
    {"an unknown key inside .Beobachtungen", ".Beobachtungen\nHo 1 1.0\nSymbols = 0\n.End\n", 0, 168, 3},
    {"a point name in .Beobachtungen", ".Beobachtungen\nHo 1 1.0\n7 100.0 200.0\n.End\n", 0, 168, 3},
    {"a type code without its fields", "Ho 1 1.0\nHo\n", 0, 168, 2},
    // One parameter named by uses that read its values in different units or meanings: a
    // photo's rotation holds radians, an eccentricity's angles gon as entered, a line's
    // direction radians, an ellipse two semi-axes and a rotation, a radius metres, a sphere
    // section's "uv" two angles, a scale factor one number without unit.
    {"a photo rotation named by an eccentric direction", kCamera + "p ROT 0 100.0 50.0 0.0\nI F1 CAM ROT\n"
     "S A 00 0.0\nHexz P1 P2 ROT 12.0\n", 232, 232, 5},
    {"an eccentricity named by a photo", kCamera + "p ROT 0 100.0 50.0 0.0\nS A 00 0.0\nVexz P1 P2 ROT 12.0\n"
     "I F1 CAM ROT\n", 232, 232, 5},
    {"an eccentricity named by a rotation difference", "p R1 0 1 2 3\np R2 0 1 2 3\nS A 00 0.0\n"
     "Dexz P1 P2 R1 12.0\ndAzimuth R2 R1 0.5\n", 232, 232, 5},
    {"a line named by an ellipse", "p G 0 100.0 50.0 10.0\nGerade G P1 P2 0.0\nEllipse G P3 P4 0.0\n", 232,
     232, 3},
    {"an ellipse named by a line", "p G 0 100.0 50.0 10.0\nEllipse G P3 P4 0.0\nGerade G P1 P2 0.0\n", 232,
     232, 3},
    {"a radius named by a line", "p G 0 100.0 50.0\nKreis G P1 P2 0.0\nGerade G P1 P2 0.0\n", 232, 232, 3},
    {"a sphere's radius as its own angles", "p R 0 5.0 5.0\nXKugel R K R 1.0\n", 232, 232, 2},
    {"a radius as a measurement line's scale", "p M 0 1.0\nKreis M P1 P2 0.0\nL L1 A B M\n", 232, 232, 3},
    // A parameter set only names the parameter; it neither clears the kind nor lets a later
    // use of another kind through.
    {"a line named by an ellipse after a set", "p G 0 100.0 50.0 10.0\nGerade G P1 P2 0.0\ns Ho(a).G 0.01\n"
     "Ho(a).G 1 1.0\nEllipse G P3 P4 0.0\n", 232, 232, 5},
};

// The message names the parameter, the kind it holds, the use and the kind that use needs.
TEST(ParameterKinds, TheMessageNamesTheParameterAndBothKinds) {
  reset_for_load();
  LoadOutcome o =
      load_text(kCamera + "p ROT 0 100.0 50.0 0.0\nI F1 CAM ROT\nS A 00 0.0\nHexz P1 P2 ROT 12.0\n", "kinds");
  ASSERT_EQ(o.exit_code, 232) << o.error_text;
  EXPECT_NE(o.error_text.find("E0232 : Parameter 'ROT' hat schon die Art 'camerarot', Hexz braucht die Art "
                              "'eccentricity'"),
            std::string::npos)
      << o.error_text;
  reset_for_load();
  o = load_text(kCamera + "p ROT 0 100.0 50.0 0.0\nS A 00 0.0\nHexz P1 P2 ROT 12.0\nI F1 CAM ROT\n", "kinds");
  ASSERT_EQ(o.exit_code, 232) << o.error_text;
  EXPECT_NE(o.error_text.find("E0232 : Parameter 'ROT' hat schon die Art 'eccentricity', Foto 'F1' braucht "
                              "die Art 'camerarot'"),
            std::string::npos)
      << o.error_text;
}

class MisreadTest : public ::testing::TestWithParam<MisreadCase> {};

TEST_P(MisreadTest, GivesItsMessageCitingTheLine) {
  const MisreadCase& c = GetParam();
  reset_for_load();
  LoadOutcome o = load_text(c.input, "misread");
  ASSERT_EQ(o.exit_code, c.exit_code) << o.error_text;
  if (c.exit_code != 0) {
    EXPECT_TRUE(has_fatal(o.error_text, c.message, c.line)) << o.error_text;
  } else {
    EXPECT_NE(o.error_text.find(warning_tag(c.message, c.line)), std::string::npos) << o.error_text;
    c.check();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MisreadTest, ::testing::ValuesIn(kMisreadCases));

// True when the error text holds any of the messages 161 to 168.
bool has_input_message(const std::string& errors) {
  for (int number = 161; number <= 168; ++number) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%04d", number);
    if (errors.find(std::string("W") + tag) != std::string::npos) return true;
    if (errors.find(std::string("E") + tag) != std::string::npos) return true;
  }
  return false;
}

struct QuietCase {
  const char* name;
  std::string input;
  std::function<void()> check;
};

std::ostream& operator<<(std::ostream& out, const QuietCase& c) { return out << c.name; }

// Lines that were read right: no warning at all, and the values as written.
const QuietCase kQuietCases[] = {
    {"the settings lines the report's input form writes",
     "Projekt             =\"N\"\nBearbeiter          =\nQuelle              =\nEinheitWinkel=gon\n"
     "Erdradius=6383000.0000\nReduktionAufReststrecke=yes\nFTestAlpha=  5.0000\nS 1 1 0.0\n"
     "M              2 H     86.24050\nt = 1.600000\nM              2 V    100.16920\n"
     "Netzmassstab = (default)\nM              2 D    900.2287 \n",
     [] {
       EXPECT_DOUBLE_EQ(observation(1).attribute, 1.6);
       EXPECT_DOUBLE_EQ(observation(2).value, 900.2287);
       EXPECT_EQ(settings().editor, "");
     }},
    {"tabs separate fields", "P\t1\t00\t5000.5\t2000.25\t\nt\t=\t1.5\nHo\t1\t5000.5\n",
     [] {
       ASSERT_TRUE(point("1"));
       EXPECT_DOUBLE_EQ(point("1")->east, 2000.25);
       EXPECT_DOUBLE_EQ(observation(0).attribute, 1.5);
     }},
    // Counted as an observation by the first pass, or the load would end with 158.
    {"a station observation written with tabs only", "S\t1\t1\t0.0\nM\t2\tH\t86.24\n",
     [] { EXPECT_DOUBLE_EQ(observation(0).value, 86.24); }},
    {"an ISO 8859-1 file is read as it is", "; \xC4nderung\nP M\xFChle 00 1.0 2.0\nHo M\xFChle 1.0\n",
     [] { EXPECT_TRUE(point("M\xFChle")); }},
    {"comments, comment blocks, directives and blank lines",
     "; m 2 H 1\n\n   \n/*\nm 2 H 1\nt = 1,5\n*/\n.Plot\nirgendwas\n.End\n.Command\nCommand = ls\n.End\n"
     "GWDS x y\n. z\nHo 1 1.0 ; 7 x\n",
     [] { EXPECT_DOUBLE_EQ(observation(0).value, 1.0); }},
    {"a point code takes the rest of the line", "P 1 00 1.0 2.0 Mauer Nord\nHo 1 1.0\n",
     [] { ASSERT_TRUE(point("1")); }},
    {"a number with an exponent", "p S34 0 1.182074400E+03 \nHo 1 1.0\n", [] {}},
    {"numbers with exponents and signs", "P 1 00 1.5e-06 -0.25\nHo 1 +3.;x\nHo 1 -.5E+1 1e-3\n",
     [] {
       ASSERT_TRUE(point("1"));
       EXPECT_DOUBLE_EQ(point("1")->north, 1.5e-06);
       EXPECT_DOUBLE_EQ(point("1")->east, -0.25);
       EXPECT_DOUBLE_EQ(observation(0).value, 3.0);
       EXPECT_DOUBLE_EQ(observation(1).value, -5.0);
     }},
    // Uses of one kind share a parameter: the radius of a circle, a sphere and a circle in
    // space; a plane, its circle and its distance to another; photos and their difference.
    {"uses of the same kind share a parameter",
     kCamera + "p R 0 5.0\np N 0 0.01 0.02 0.03\np N2 0 0.01 0.02 0.04\np ROT 0 100.0 50.0 0.0\n"
     "p ROT2 0 100.0 50.0 0.0\nKreis R P1 P2 0.0\nKugel R P3 P4 0.0\nKreis3D R N P5 P6 0.0\nEbene N P7 0.0\n"
     "dEbene N N2 0.0\ndAzimuth ROT ROT2 0.0\nI F1 CAM ROT\nI F2 CAM ROT2\n",
     [] {
       EXPECT_EQ(parameter("R").kind, param_radius);
       EXPECT_DOUBLE_EQ(parameter("R").value[0], 5.0);
       EXPECT_EQ(parameter("N").kind, param_plane);
       EXPECT_DOUBLE_EQ(parameter("N").value[2], 0.03);
       // Converted once from gon: 100 gon is a quarter turn.
       EXPECT_EQ(parameter("ROT2").kind, param_camerarot);
       EXPECT_NEAR(parameter("ROT").value[0], kPi / 2.0, 1e-14);
       EXPECT_NEAR(parameter("ROT2").value[1], kPi / 4.0, 1e-14);
     }},
    // A parameter set between two lines on one parameter keeps its direction converted once:
    // 100 gon and 50 gon are a quarter and an eighth turn.
    {"a line's parameter named as a set between its lines",
     "p G 0 100.0 50.0\nGerade G P1 P2 0.0\ns Ho(a).G 0.01\nHo(a).G 1 1.0\nGerade G P3 P4 0.0\n",
     [] {
       EXPECT_EQ(parameter("G").kind, param_line);
       EXPECT_NEAR(parameter("G").value[0], kPi / 2.0, 1e-14);
       EXPECT_NEAR(parameter("G").value0[1], kPi / 4.0, 1e-14);
     }},
};

class QuietTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietTest, ReadsWithoutAMessage) {
  const QuietCase& c = GetParam();
  reset_for_load();
  LoadOutcome o = load_text(c.input, "quiet");
  ASSERT_EQ(o.exit_code, 0) << o.error_text;
  EXPECT_EQ(o.warnings, 0) << o.error_text;
  c.check();
}

INSTANTIATE_TEST_SUITE_P(Cases, QuietTest, ::testing::ValuesIn(kQuietCases));

TEST(MisreadFiles, AFolderOrAnEmptyFileIsNoInputFile) {
  std::string dir = testing::scratch_dir("misread_files");
  reset_for_load();
  LoadOutcome folder = load_path(dir);
  EXPECT_EQ(folder.exit_code, 28);
  EXPECT_NE(folder.error_text.find("E0028 : '" + dir + "' ist ein Verzeichnis"), std::string::npos)
      << folder.error_text;
  reset_for_load();
  LoadOutcome empty = load_text("", "misread_files");
  EXPECT_EQ(empty.exit_code, 28);
  EXPECT_NE(empty.error_text.find("' ist leer"), std::string::npos) << empty.error_text;
}

// A scratch stream holding `bytes`, read from its start.
std::FILE* stream_of(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

bool detected(const std::string& bytes) {
  std::FILE* file = stream_of(bytes);
  bool utf8 = detect_utf8(file);
  EXPECT_EQ(std::ftell(file), 0L) << "the detection rewinds";
  std::fclose(file);
  return utf8;
}

// Well-formed UTF-8 as RFC 3629 defines it: only a file whose every byte above 127 belongs to
// such a sequence is taken for UTF-8.
TEST(Utf8Detection, OnlyWellFormedMultiByteSequences) {
  EXPECT_FALSE(detected("P 1 00 1.0 2.0\n")) << "ASCII only: nothing to convert";
  EXPECT_TRUE(detected("M\xC3\xBChle\n"));
  EXPECT_TRUE(detected("\xE2\x82\xAC \xF0\x9F\x98\x80\n")) << "three and four bytes";
  EXPECT_FALSE(detected("M\xFChle\n")) << "ISO 8859-1";
  EXPECT_FALSE(detected("M\xC3\xBChle \xFC\n")) << "UTF-8 with one ISO 8859-1 byte";
  EXPECT_FALSE(detected("\xC0\xBC\n")) << "overlong two-byte form of '<'";
  EXPECT_FALSE(detected("\xE0\x80\xBC\n")) << "overlong three-byte form";
  EXPECT_FALSE(detected("\xED\xA0\x80\n")) << "a surrogate";
  EXPECT_FALSE(detected("\xF4\x90\x80\x80\n")) << "above U+10FFFF";
  EXPECT_FALSE(detected("x\xC3")) << "cut at the end of the file";
  // The detection reads in blocks of 4096 bytes; a character across two blocks is one.
  EXPECT_TRUE(detected(std::string(4095, 'a') + "\xC3\xBC\n"));
}

TEST(Utf8Conversion, ToIso8859OneLineAtATime) {
  bool converted = true;
  std::string line = "\xEF\xBB\xBFHo 1 1.0\n";
  EXPECT_EQ(utf8_to_latin1(line, true, converted), -1);
  EXPECT_EQ(line, "Ho 1 1.0\n") << "the byte order mark of the first line goes";
  EXPECT_FALSE(converted);

  line = "P M\xC3\xBChle \xC3\x9F\n";  // U+00FC, U+00DF
  EXPECT_EQ(utf8_to_latin1(line, false, converted), -1);
  EXPECT_EQ(line, "P M\xFChle \xDF\n");
  EXPECT_TRUE(converted);

  line = "P \xE2\x82\xAC \xF0\x9F\x98\x80\n";  // U+20AC, U+1F600
  EXPECT_EQ(utf8_to_latin1(line, false, converted), 0x20AC) << "the first one that does not fit";
  EXPECT_EQ(line, "P ? ?\n");

  line = "\xEF\xBB\xBFx";  // U+FEFF past the first line is a character like any other
  EXPECT_EQ(utf8_to_latin1(line, false, converted), 0xFEFF);
  EXPECT_EQ(line, "?x");
}

// A line longer than the line buffer is read in pieces; in a UTF-8 file a piece does not end
// inside a character, or its halves would not convert.
TEST(Utf8Conversion, ALongLineIsNotCutInsideACharacter) {
  const std::string head(kLineBuffer - 2, 'a');  // the buffer then holds one byte more
  std::FILE* file = stream_of(head + "\xC3\xBC" + "b\n");
  std::string line;
  ASSERT_TRUE(read_input_line(file, line, true));
  EXPECT_EQ(line, head + "\xC3\xBC");
  ASSERT_TRUE(read_input_line(file, line, true));
  EXPECT_EQ(line, "b\n");
  std::fclose(file);

  file = stream_of(head + "\xC3\xBC" + "b\n");
  ASSERT_TRUE(read_input_line(file, line, false));
  EXPECT_EQ(line, head + "\xC3") << "an ISO 8859-1 file is cut where the buffer ends";
  std::fclose(file);
}

// Whole lines from the pieces of one read each: a line of any length up to the longest comes
// back as one line with its end; a DOS line end split between two pieces is still dropped.
TEST(WholeLines, PiecesAreJoinedIntoTheirLine) {
  const std::string fill(kLineBuffer - 1, 'a');  // exactly one read
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one read exactly, with its end", fill + "\nb\n", {fill + "\n", "b\n"}},
      {"one character more than a read", fill + "c\nb\n", {fill + "c\n", "b\n"}},
      {"three reads", fill + fill + "c\nb\n", {fill + fill + "c\n", "b\n"}},
      {"no end at the end of the file", fill + "c", {fill + "c"}},
      {"DOS end split between pieces", fill.substr(1) + "\r\nb\r\n", {fill.substr(1) + "\n", "b\n"}},
  };
  for (const Case& c : cases) {
    std::FILE* file = stream_of(c.bytes);
    std::vector<std::string> lines;
    std::string line;
    while (read_whole_line(file, line, false, static_cast<long>(lines.size()) + 1)) lines.push_back(line);
    std::fclose(file);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]) << c.name << ", line " << i + 1;
  }
}

// The example networks, their input form as the report writes it without -a, and their report
// with -a: the first two adjust to the same unknowns without any message 161 to 168; the
// report form holds no readable observation and ends with 158 (no observations), also
// without them.
struct Example {
  const char* file;
  std::vector<std::string> options;
};

const Example kExamples[] = {
    {"netz2d.mka", {}}, {"netz2d_frei.mka", {"-f"}}, {"nivellement.mka", {}},
    {"netz3d.mka", {}}, {"bedingung.mka", {}},
};

std::ostream& operator<<(std::ostream& out, const Example& e) { return out << e.file; }

struct Adjusted {
  int exit_code = -1;
  std::string errors;
  std::vector<double> unknowns;
  double s0 = 0.0;
};

Adjusted adjust(const std::string& path, std::vector<std::string> options) {
  options.insert(options.begin(), {"-v", "-a", "-i10"});
  Adjusted a;
  testing::StageRun run = testing::run_stages(path, options, [&](quavi::Run& current) {
    NetworkTables& t = current.tables;
    a.unknowns.assign(static_cast<std::size_t>(t.counters.unknowns), std::nan(""));
    auto put = [&](int index, double value) {
      if (index >= 0) a.unknowns[static_cast<std::size_t>(index)] = value;
    };
    table_for_each(t.PUNKT, [&] { put(t.PUNKT.record.unknown[0], t.PUNKT.record.north);
                                  put(t.PUNKT.record.unknown[1], t.PUNKT.record.east); });
    table_for_each(t.HOEHEN, [&] { put(t.HOEHEN.record.unknown[0], t.HOEHEN.record.height); });
    table_for_each(t.STDPKTE, [&] { put(t.STDPKTE.record.unknown[0], t.STDPKTE.record.orientation); });
    a.s0 = current.engine.sigma0_hat;
  });
  a.exit_code = run.exit_code;
  a.errors = run.error_file;
  return a;
}

class ExampleReadBackTest : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleReadBackTest, ReadsAsBeforeWithoutInputMessages) {
  const Example& e = GetParam();
  const std::string example = std::string(QUAVI_EXAMPLES) + "/" + e.file;
  Adjusted original = adjust(example, e.options);
  ASSERT_EQ(original.exit_code, 0) << original.errors;
  ASSERT_FALSE(original.unknowns.empty());
  EXPECT_FALSE(has_input_message(original.errors)) << original.errors;

  testing::ReportRun input_form = testing::run_with_report(example, e.options);
  ASSERT_EQ(input_form.exit_code, 0) << input_form.errors;
  const std::string path = testing::scratch_dir("read_back") + "/input_form.mka";
  testing::write_file(path, input_form.report);
  Adjusted again = adjust(path, e.options);
  ASSERT_EQ(again.exit_code, 0) << again.errors;
  EXPECT_FALSE(has_input_message(again.errors)) << again.errors;
  ASSERT_EQ(again.unknowns.size(), original.unknowns.size());
  // The input form writes every value with at least the decimals it was given in.
  for (std::size_t k = 0; k < original.unknowns.size(); ++k)
    EXPECT_NEAR(again.unknowns[k], original.unknowns[k], 1e-9) << "unknown " << k;
  EXPECT_NEAR(again.s0, original.s0, 1e-9 * original.s0);

  std::vector<std::string> report_options = e.options;
  report_options.insert(report_options.end(), {"-a", "-i10"});
  testing::ReportRun report = testing::run_with_report(example, report_options);
  ASSERT_EQ(report.exit_code, 0) << report.errors;
  reset_for_load();
  LoadOutcome read = load_text(report.report, "read_back");
  EXPECT_EQ(read.exit_code, 158);
  EXPECT_FALSE(has_input_message(read.error_text)) << read.error_text;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleReadBackTest, ::testing::ValuesIn(kExamples));

}  // namespace
}  // namespace quavi
