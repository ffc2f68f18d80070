// The table of contents from the user's template.
#include "scene/scene_template.h"

#include <cstring>

#include "base/messages.h"
#include "base/output_file.h"
#include "base/util.h"
#include "scene/vrml_text.h"

namespace quavi {

namespace {

// Each layer's label is stacked below the one before it, starting at y 0.11 and stepping down by
// 0.01, so layer 3 sits at 0.08. The index n in SENSORn is the same one that write_cycles and
// write_switches use for CYCLEn and SWITCHn, and write_routes joins them by that shared index.
void write_sensors(std::FILE* out, const std::vector<SceneLayer>& layers, const SceneFrame& frame) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const int n = static_cast<int>(i);
    scene_print(out, "Transform { translation %f %f %f \n", 0.16, 0.11 - 0.01 * n, -0.3);
    scene_print(out, "  children [\n");
    scene_print(out, "    DEF SENSOR%d TouchSensor {}\n", n);
    // A TouchSensor reacts to the geometry of its sibling shapes, so this small sphere and the
    // label text in the same children list are what the user clicks.
    scene_print(out, "    Kugel {col 0.3 0.1 0.3 rad 0.005}\n");
    scene_print(out, "    Transform { translation 0.008 -0.002 0.0 children [\n");
    scene_print(out, "    Shape { appearance Appearance {material Material { diffuseColor %s}} \n", label_colour(frame));
    scene_print(out, "      geometry  DEF SENSOR%dText Text {\n", n);
    scene_print(out, "        string \"%s\" fontStyle FontStyle {size 0.01}}} \n", vrml_string_text(layers[i].name).c_str());
    scene_print(out, "]}]}\n");
  }
}

// Each script holds the layer's whichChoice value and flips it between -1 (no choice shown) and 0
// (the one inlined layer shown). It starts at -1, matching the whichChoice -1 that write_switches
// writes, so every layer starts hidden.
void write_cycles(std::FILE* out, const std::vector<SceneLayer>& layers) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    scene_print(out, "DEF CYCLE%d Script {\n", static_cast<int>(i));
    scene_print(out, "   eventIn  SFTime  touchTime\n");
    scene_print(out, "   eventOut SFInt32 output\n");
    // view3dscene runs no JavaScript but a script language of its own: that comes first, and a
    // browser without it takes the JavaScript after it.
    scene_print(out, "   url [\"castlescript:\n");
    scene_print(out, "function initialize(time)\n");
    scene_print(out, "  output := -1\n");
    scene_print(out, "function touchTime(value, time)\n");
    scene_print(out, "  output := if(output = -1, 0, -1)\n");
    scene_print(out, "\", \"javascript:\n");
    scene_print(out, "      function initialize(){\n");
    scene_print(out, "         output = -1;\n");
    scene_print(out, "      }\n");
    scene_print(out, "      function touchTime(value, time) {\n");
    scene_print(out, "         if (output==-1) output = 0; else output = -1;\n");
    scene_print(out, "      }\"]}\n");
  }
}

// Each switch has a single choice: the layer file, inlined and moved to frame.position(offset).
// The url goes through vrml_string_text because it is written inside a VRML string literal.
void write_switches(std::FILE* out, const std::vector<SceneLayer>& layers, const SceneFrame& frame) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    scene_print(out, "DEF SWITCH%d Switch { whichChoice -1 choice [\n", static_cast<int>(i));
    scene_print(out, "  Transform { translation %s children [Inline{url [\"%s\"]}] }\n",
          frame.position(layers[i].offset).c_str(), vrml_string_text(layers[i].url).c_str());
    scene_print(out, "] }\n");
  }
}

// The ROUTE lines use the names SENSORn, CYCLEn and SWITCHn. VRML needs those names to be DEFed
// earlier in the file, so %ROUTES only works when it comes after %SENSOREN, %CYCLES and %SWITCHES
// in the template.
void write_routes(std::FILE* out, const std::vector<SceneLayer>& layers) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const int n = static_cast<int>(i);
    scene_print(out, "ROUTE SENSOR%d.touchTime TO CYCLE%d.touchTime    \n", n, n);
    scene_print(out, "ROUTE CYCLE%d.output     TO SWITCH%d.whichChoice \n", n, n);
  }
}

// Writes the replacement of `word` and returns true, or false when it is no placeholder.
bool write_placeholder(std::FILE* out, const std::string& word, const std::vector<SceneLayer>& layers,
                       const SceneFrame& frame) {
  struct Number {
    const char* word;
    double value;
  };
  // These numbers are written with "%lf " and a trailing blank; for example %PLIGHTX becomes
  // "8.500000 ".
  static constexpr Number kNumbers[] = {
      {"%PLIGHTX", 8.5},        {"%PLIGHTY", 3.0},        {"%PLIGHTZ", -12.0},      {"%VIEWPOINTPOSX", 0.0},
      {"%VIEWPOINTPOSY", 0.0},  {"%VIEWPOINTPOSZ", 0.0},  {"%VIEWPOINTORIX", 0.0},  {"%VIEWPOINTORIY", 1.0},
      {"%VIEWPOINTORIZ", 0.0},  {"%VIEWPOINTORIW", 4.45}, {"%VIEWPOINTFOV", 2.094395}};
  for (const Number& number : kNumbers)
    if (word == number.word) {
      scene_print(out, "%lf ", number.value);
      return true;
    }
  // Matching is against the whole word, so a placeholder with other text attached, such as
  // "%ROUTES," or "x%CYCLES", is copied through unchanged.
  if (word == "%BACKGROUND") write_background(out, frame);
  else if (word == "%VIEWPOINTDESC") scene_print(out, "\"Here\" ");
  else if (word == "%SENSOREN") write_sensors(out, layers, frame);
  else if (word == "%CYCLES") write_cycles(out, layers);
  else if (word == "%SWITCHES") write_switches(out, layers, frame);
  else if (word == "%ROUTES") write_routes(out, layers);
  else if (word == "%TEXTCOLOR") scene_print(out, "%s", label_colour(frame));
  else return false;
  return true;
}

// Runs of separators give no empty words; for example "a \t b\r\n" gives {"a", "b"}, and a line of
// blanks only gives no words.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char ch : line) {
    // A carriage return too, so that a template saved with CRLF line ends reads the same.
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

SceneTemplate read_scene_template(const std::string& name) {
  SceneTemplate result;
  result.name = name;
  std::FILE* in = open_checked(name, "rt");
  char buffer[255];
  bool has_switches = false;
  bool binary = false;
  for (;;) {
    // fgets stops at a line end or after 254 bytes; a byte 0 would cut the piece short unseen.
    const long start = std::ftell(in);
    // A line longer than 254 bytes is stored as several entries, so a word or placeholder that
    // straddles a piece boundary ends up split in two.
    if (!std::fgets(buffer, sizeof buffer, in)) break;
    const long end = std::ftell(in);
    const std::size_t length = std::strlen(buffer);
    // ftell measures how many bytes fgets consumed. When strlen finds fewer, a byte 0 came before
    // the real end of the piece. When ftell fails (returns -1), the check is skipped.
    if (start >= 0 && end >= 0 && static_cast<long>(length) != end - start) binary = true;
    result.lines.emplace_back(buffer, length);
    for (const std::string& word : words_of(result.lines.back()))
      if (word == "%SWITCHES") has_switches = true;
  }
  const bool read_failed = std::ferror(in) != 0;
  std::fclose(in);
  if (read_failed) fatal(218, name.c_str(), "nicht lesbar");
  if (binary) fatal(218, name.c_str(), "enth\xE4lt ein Nullbyte, ist also keine Textdatei");
  // rfind with position 0 tests only for the prefix, so further text after the marker on the first
  // line is accepted.
  if (result.lines.empty() || result.lines.front().rfind("#VRML V2.0 utf8", 0) != 0)
    fatal(218, name.c_str(), "die erste Zeile ist nicht '#VRML V2.0 utf8'");
  if (!has_switches) fatal(218, name.c_str(), "der Platzhalter %SWITCHES fehlt, keine Ebene w\xE4re zu sehen");
  return result;
}

void write_table_of_contents(std::FILE* out, const SceneTemplate& toc_template, const std::vector<SceneLayer>& layers,
                             const SceneFrame& frame) {
  // The words are joined again with single blanks, so the template's indentation, and any runs of
  // blanks inside a quoted VRML string, come out as one blank each.
  for (const std::string& line : toc_template.lines) {
    for (const std::string& word : words_of(line))
      if (!write_placeholder(out, word, layers, frame)) scene_print(out, "%s ", word.c_str());
    scene_print(out, "\n");
  }
}

}  // namespace quavi
