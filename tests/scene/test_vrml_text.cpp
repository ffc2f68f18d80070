// The texts and the frame of the scene's files. Expected values are worked by hand: UTF-8 of
// an ISO 8859-1 byte b >= 0x80 is 0xC0 | b >> 6, 0x80 | b & 0x3F (RFC 3629); VRML strings
// escape '"' and '\' with a backslash (ISO/IEC 14772-1, 5.9); the frame maps
// (Rechtswert, Hochwert, height) to (x, y, z) = (R·s0, h·s2, −H·s1).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/output_file.h"
#include "scene/vrml_text.h"

namespace quavi {
namespace {

struct TextCase {
  const char* name;
  const char* latin1;
  const char* vrml;  // inside the quotes
  const char* file;  // as part of a file name
};

const TextCase kTexts[] = {
    {"plain", "P12", "P12", "P12"},
    // ü = 0xFC -> C3 BC; ß = 0xDF -> C3 9F; Ä = 0xC4 -> C3 84
    {"latin1", "M\xFChle\xDF\xC4", "M\xC3\xBChle\xC3\x9F\xC3\x84", "M_fchle_df_c4"},
    {"quote_backslash", "a\"b\\c", "a\\\"b\\\\c", "a_22b_5cc"},
    // ÿ = 0xFF -> C3 BF, the last of the 256; NBSP 0xA0 -> C2 A0
    {"top_bytes", "\xFF\xA0", "\xC3\xBF\xC2\xA0", "_ff_a0"},
    // A line break may not end the string's line; a slash may not leave the folder.
    {"control_and_path", "x\ny\t/../z", "x?y?/../z", "x_0ay_09_2f.._2fz"},
    {"url_breakers", "a b#%", "a b#%", "a_20b_23_25"},
};

class SceneTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(SceneTexts, AsVrmlStringAndFileName) {
  const TextCase& c = GetParam();
  EXPECT_EQ(vrml_string_text(c.latin1), c.vrml);
  EXPECT_EQ(file_name_part(c.latin1), c.file);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte 0x80..0xFF gives exactly the two-byte sequence, so that the file is valid UTF-8.
TEST(SceneTexts, EveryHighByteIsTwoUtf8Bytes) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string text = vrml_string_text(std::string(1, static_cast<char>(b)));
    ASSERT_EQ(text.size(), 2u) << b;
    const unsigned char lead = static_cast<unsigned char>(text[0]), trail = static_cast<unsigned char>(text[1]);
    EXPECT_EQ(((lead & 0x1F) << 6) | (trail & 0x3F), b);
    EXPECT_EQ(lead & 0xE0, 0xC0);
    EXPECT_EQ(trail & 0xC0, 0x80);
  }
}

TEST(SceneFrameTest, MapsHeightUpAndHochwertAlongMinusZ) {
  SceneFrame frame;
  frame.scale[0] = 2.0;  // Rechtswert
  frame.scale[1] = 3.0;  // Hochwert
  frame.scale[2] = 5.0;  // height
  frame.centre[0] = 100.0, frame.centre[1] = 200.0, frame.centre[2] = 10.0;
  const double p[3] = {1.5, -2.0, 0.25};
  // (1.5·2, 0.25·5, 2·3)
  EXPECT_EQ(frame.position(p), "3.000000 1.250000 6.000000");
  // −M: (−100·2, −10·5, 200·3)
  EXPECT_EQ(frame.reduction(), "-200.000000 -50.000000 600.000000");
}

std::string written(void (*write)(std::FILE*, const SceneFrame&), const SceneFrame& frame) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  write(out, frame);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// A box's size is the full extent along VRML x, y, z: 2·h0·s0, 2·h2·s2, 2·h1·s1, each with the
// 0.0001 that keeps a flat plate visible; a label's name is a UTF-8 VRML string.
TEST(SceneInstances, BoxAndLabelLines) {
  SceneFrame frame;
  frame.scale[2] = 5.0;
  const std::string box = written(
      [](std::FILE* out, const SceneFrame& f) {
        const double pos[3] = {1.0, 2.0, 3.0}, half[3] = {0.5, 1.0, 0.01};
        write_box(out, f, pos, half, "1 0 0");
      },
      frame);
  EXPECT_EQ(box, "Quader {pos 1.000000 15.000000 -2.000000 size 1.000100 0.100100 2.000100 col 1 0 0}\n");
  const std::string label = written(
      [](std::FILE* out, const SceneFrame& f) {
        const double pos[3] = {0.0, 0.0, 1.0};
        write_label(out, f, pos, "\"K\xF6ln\"", 10.0, "1 1 1");
      },
      frame);
  EXPECT_EQ(label, "Punktnummer {pos 0.000000 5.000000 -0.000000 string  \"\\\"K\xC3\xB6ln\\\"\"  size 10.000000 col 1 1 1}\n");
}

}  // namespace
}  // namespace quavi
