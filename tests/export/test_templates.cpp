// Template outputs line by line on a network that is loaded but not adjusted, so that every
// value a variable gives is the one written in the input below: the expected texts are the
// input's numbers in the template's formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/run.h"
#include "export/templates.h"
#include "store/directives.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

using testing::read_stream;
using testing::run_stages;
using testing::scratch_dir;
using testing::write_file;

// Point 12 at north 5000, east 3000 with a code, point 13 without one, height 12, 3D point A7,
// a point with a name of the longest length the input admits (32 characters);
// the 3D scene's scale 2 3 0.5.
const char* const kNetwork =
    ".Unbekannte\n"
    "P 12 00 5000.0 3000.0 \"Mast\"\n"
    "P 13 00 5100.25 3050.5\n"
    "H 12 0 123.4567\n"
    "K A7 000 10.5 -20.25 30.125\n"
    "P Grenzpunkt_am_Nordrand_Flur_1234 00 1.0 2.0\n"
    ".End\n"
    ".VRML\n"
    "Scale = 2 3 0.5\n"
    ".End\n"
    ".Beobachtungen\n"
    "s Ho 0.01\n"
    "Ho 12 5000.0\n"
    ".End\n";

struct Filled {
  int exit_code = -1;
  std::string text;
  std::string errors;
};

// Loads kNetwork and fills each template (text, kind) in turn, as the run does for its
// definitions; the texts are joined.
Filled fill(const std::vector<std::pair<std::string, int>>& templates) {
  const std::string dir = scratch_dir("templates");
  const std::string input = dir + "/netz.mka";
  write_file(input, kNetwork);
  Filled filled;
  auto result = run_stages(
      input, {"-v"}, [&](Run& run) {
        int k = 0;
        for (const auto& [text, kind] : templates) {
          TemplateOutput definition;
          definition.template_name = dir + "/t" + std::to_string(k++) + ".tpl";
          definition.kind = kind;
          write_file(definition.template_name, text);
          std::FILE* out = std::tmpfile();
          try {
            fill_template(out, definition, run.tables, run.scene);
          } catch (...) {
            filled.text += read_stream(out);
            std::fclose(out);
            throw;
          }
          filled.text += read_stream(out);
          std::fclose(out);
        }
      },
      [](quavi::Run&) {});
  filled.exit_code = result.exit_code;
  filled.errors = result.error_file;
  return filled;
}

struct TemplateCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(Templates, VariablesOfEveryKindGiveTheInputValuesInTheirFormats) {
  const TemplateCase cases[] = {
      {"plain line, percent signs kept", "100% sicher, $5 und $HOME\n", "100% sicher, $5 und $HOME\n"},
      {"easting and negated northing, brackets need not pair", "X $(P(12).re) Y $[-P[12].ho)\n",
       "X 3000.000000 Y -5000.000000\n"},
      {"two variables with text between", "<$(P(13).ho)|$(P(13).re)>\n", "<5100.250000|3050.500000>\n"},
      {"name and codes", "$(P(12).pnr);$(P(12).pc);$(P(13).pc);$(H(12).pc)\n", "12;\"Mast\";\"\";\"\"\n"},
      {"height and 3D point", "$(H(12).hoe) $(K(A7).x) $(K(A7).y) $(K(A7).z) $(K(A7).pnr)\n",
       "123.456700 10.500000 -20.250000 30.125000 A7\n"},
      {"negated height", "$(-H(12).hoe)\n", "-123.456700\n"},
      {"directive sets the format for the rest of the template", ".Format(ho)=%.1lf\n$(-P(12).ho) $(P(12).re)\n",
       "-5000.0 3000.000000\n"},
      {"directive with blanks before =, text format for pnr", ".Format(pnr)  =%6s\n[$(P(12).pnr)]\n", "[    12]\n"},
      {"last line without newline", "ende $(P(12).re)", "ende 3000.000000"},
      {"kinds and components without a value vanish", "weg:$(S(12).re)$(P(12).hoe)$(K(A7).nx)$(P(12).z):\n",
       "weg::\n"},
      {"text that only resembles a variable stays", "$(Q(12).re) $(P(12).foo) $(P(12.re) $[P[]].re]\n",
       "$(Q(12).re) $(P(12).foo) $(P(12.re) $[P[]].re]\n"},
      {"unfitting formats are ignored", ".Format(re)=%s\n.Format(pnr)=%.2lf\n.Format(ho)=%1.2.3lf\n"
       ".Format(x)=%99lf\n$(P(12).re) $(P(12).pnr) $(P(12).ho) $(K(A7).x)\n",
       "3000.000000 12 5000.000000 10.500000\n"},
  };
  for (const TemplateCase& c : cases) {
    Filled filled = fill({{c.in, template_unknown}});
    EXPECT_EQ(filled.exit_code, 0) << c.name;
    EXPECT_EQ(filled.text, c.out) << c.name;
  }
}

TEST(Templates, EachQuestionableVariableOrDirectiveIsNamedWithItsLine) {
  Filled filled = fill({{"a $(S(12).re)\n.Format(re)=%s\n$(Q(1).re)\n.Format(foo)=%3lf\n", template_unknown}});
  ASSERT_EQ(filled.exit_code, 0);
  EXPECT_NE(filled.errors.find("W0212 : Vorlage '"), std::string::npos) << filled.errors;
  EXPECT_NE(filled.errors.find("t0.tpl' Zeile 1: '$(S(12).re)' hat keinen Wert"), std::string::npos) << filled.errors;
  EXPECT_NE(filled.errors.find("Zeile 2: Format '%s' passt nicht zu 're'"), std::string::npos) << filled.errors;
  EXPECT_NE(filled.errors.find("Zeile 3: '$(Q(1).re)' ist weder Variable noch Formatzeile"), std::string::npos)
      << filled.errors;
  EXPECT_NE(filled.errors.find("Zeile 4: '.Format(foo)=%3lf' ist weder"), std::string::npos) << filled.errors;
  // The directive that is none is copied; the one that does not fit is not.
  EXPECT_EQ(filled.text, "a \n$(Q(1).re)\n.Format(foo)=%3lf\n");
}

TEST(Templates, VrmlTemplatesScaleAndFormatsStartAgainInEachTemplate) {
  Filled filled = fill({{".Format(re)=%.2lf\n$(P(12).re)\n", template_unknown},
                        {"$(K(A7).z) $(P(12).re) $(P(12).ho) $(K(A7).x) $(-K(A7).y) $(H(12).hoe)\n", template_VRML},
                        {"$(P(12).re)\n", template_unknown}});
  ASSERT_EQ(filled.exit_code, 0);
  // Scale 2 3 0.5: x and northing by 2, y and easting by 3, z and heights by 0.5.
  EXPECT_EQ(filled.text,
            "3000.00\n"
            "15.062500 9000.000000 10000.000000 21.000000 60.750000 61.728350\n"
            "3000.000000\n");
}

TEST(Templates, PointWithoutRecordEndsTheRunNamingTemplateAndTable) {
  struct Missing {
    const char* variable;
    const char* table;
  };
  const Missing cases[] = {{"$(P(99).re)", "PUNKT"},
                           {"$(H(13).hoe)", "HOEHEN"},
                           {"$(K(12).pnr)", "PKTXY"},
                           // One character more than the 32-character point of the input.
                           {"$(P(Grenzpunkt_am_Nordrand_Flur_12345).re)", "PUNKT"}};
  for (const Missing& c : cases) {
    Filled filled = fill({{std::string("vorher\n") + c.variable + "\n", template_unknown}});
    EXPECT_EQ(filled.exit_code, 17) << c.variable;
    EXPECT_NE(filled.errors.find(std::string("Zeile 2: '") + c.variable + "' hat keinen Datensatz in '" + c.table + "'"),
              std::string::npos)
        << filled.errors;
    EXPECT_NE(filled.errors.find(std::string("E0017 : Key=")), std::string::npos) << filled.errors;
    EXPECT_NE(filled.errors.find(std::string("nicht in Database '") + c.table + "'"), std::string::npos)
        << filled.errors;
  }
}

TEST(Templates, LongestNameIsFoundAndTemplateThatCannotBeReadEndsTheRun) {
  Filled filled = fill({{"$(P(Grenzpunkt_am_Nordrand_Flur_1234).re)\n", template_unknown}});
  EXPECT_EQ(filled.exit_code, 0) << filled.errors;
  EXPECT_EQ(filled.text, "2.000000\n");

  // A folder opens for reading but gives no line: not an empty template.
  const std::string dir = scratch_dir("template_folder");
  write_file(dir + "/netz.mka", kNetwork);
  auto result = run_stages(
      dir + "/netz.mka", {"-v"},
      [&](quavi::Run& run) {
        TemplateOutput definition;
        definition.template_name = dir;
        std::FILE* out = std::tmpfile();
        try {
          fill_template(out, definition, run.tables, run.scene);
        } catch (...) {
          std::fclose(out);
          throw;
        }
        std::fclose(out);
      },
      [](quavi::Run&) {});
  EXPECT_EQ(result.exit_code, 28);
  EXPECT_NE(result.error_file.find("E0028 : '" + dir + "' Is a directory"), std::string::npos) << result.error_file;
}

}  // namespace
}  // namespace quavi
