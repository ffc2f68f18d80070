// The settings keys of the input file: one table of general keys (type, destination, word
// list), the plot keys and the 3D-scene scale, and the rules that read a value by its type.
#include "input/settings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/messages.h"
#include "base/util.h"
#include "input/loading.h"
#include "input/pattern_helpers.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

enum class ValueType { number, text, enumeration, flag, point_name, parameter_name };

struct WordList {
  const char* const* words;
  int count;
};

constexpr const char* kAngleUnits[] = {"gon", "deg", "altgrad"};
constexpr const char* kDistanceUnits[] = {"m"};
constexpr const char* kRotationTypes[] = {"OmegaPhiKappa", "AzimuthTiltSwing", "AxisAngle"};
constexpr const char* kSightLengthModels[] = {"Standardabweichung", "km", "m", "Gewicht", "GewichtQuadrat"};
constexpr const char* kCovarianceModes[] = {"Original", "VarianzenAusBeobachtungsgruppe"};
constexpr const char* kTrueWords[] = {"1", "true", "t", "wahr", "ja", "j", "yes", "y"};
constexpr const char* kFalseWords[] = {"0", "false", "f", "falsch", "nein", "n", "no"};

template <std::size_t N>
constexpr WordList words(const char* const (&list)[N]) {
  return {list, static_cast<int>(N)};
}

// One general key. Exactly one destination matches the key's type.
struct GeneralKeyEntry {
  const char* name;
  ValueType type;
  double Settings::*number;
  std::string Settings::*text;
  int Settings::*index;  // enumeration, point name, parameter name
  bool Settings::*flag;
  WordList word_list;
};

constexpr GeneralKeyEntry number(const char* name, double Settings::*destination) {
  return {name, ValueType::number, destination, nullptr, nullptr, nullptr, {}};
}
constexpr GeneralKeyEntry text(const char* name, std::string Settings::*destination) {
  return {name, ValueType::text, nullptr, destination, nullptr, nullptr, {}};
}
constexpr GeneralKeyEntry enumeration(const char* name, int Settings::*destination, WordList list) {
  return {name, ValueType::enumeration, nullptr, nullptr, destination, nullptr, list};
}
constexpr GeneralKeyEntry flag(const char* name, bool Settings::*destination) {
  return {name, ValueType::flag, nullptr, nullptr, nullptr, destination, {}};
}
constexpr GeneralKeyEntry name_key(const char* name, ValueType type, int Settings::*destination) {
  return {name, type, nullptr, nullptr, destination, nullptr, {}};
}

// In key-index order: the index is the key's number elsewhere in the program.
constexpr GeneralKeyEntry kGeneralKeys[kGeneralKeyCount] = {
    text("Projekt", &Settings::project),
    text("Bearbeiter", &Settings::editor),
    text("Quelle", &Settings::source),
    enumeration("EinheitWinkel", &Settings::angle_unit, words(kAngleUnits)),
    enumeration("EinheitStrecke", &Settings::distance_unit, words(kDistanceUnits)),
    number("Erdradius", &Settings::earth_radius),
    enumeration("RotationsMatrixTyp", &Settings::rotation_matrix_type, words(kRotationTypes)),
    number("KonfidenzBereichAzimut", &Settings::confidence_azimuth),
    number("t", &Settings::target_height),
    number("Traegerwellenlaenge", &Settings::carrier_wavelength),
    enumeration("ZielweitenTyp", &Settings::sight_length_model, words(kSightLengthModels)),
    flag("ReduktionAufReststrecke", &Settings::reduce_to_rest),
    flag("BezugAufSollstrecke", &Settings::refer_to_nominal),
    name_key("Fusspunkt", ValueType::point_name, &Settings::foot_point),
    name_key("Netzmassstab", ValueType::parameter_name, &Settings::scale_parameter),
    text("Bemerkung", &Settings::remark),
    enumeration("Kovarianzmatrix", &Settings::covariance_matrix, words(kCovarianceModes)),
    number("FTestAlpha", &Settings::ftest_alpha),
    number("TTestAlpha", &Settings::ttest_alpha),
};


int word_index(const WordList& list, std::string_view token) {
  for (int i = 0; i < list.count; ++i)
    if (token == list.words[i]) return i;
  return -1;
}

// 1 true, 0 false, -1 neither.
int general_flag(std::string_view token) {
  if (word_index(words(kTrueWords), token) >= 0) return 1;
  if (word_index(words(kFalseWords), token) >= 0) return 0;
  return -1;
}

// Integers of the plot settings are ints; a longer run of digits saturates.
int clamped_int(long value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

[[noreturn]] void unreadable(const GeneralKeyEntry& key, std::string_view value, const std::string& hint) {
  fatal(164, std::string(trimmed(value)).c_str(), key.name, hint.c_str());
}

std::string joined(const WordList& list) {
  std::string text;
  for (int i = 0; i < list.count; ++i) text += std::string(i ? ", " : "") + list.words[i];
  return text;
}

// " (erlaubt: a, b, c)" for the words of a list.
std::string allowed(const WordList& list) { return " (erlaubt: " + joined(list) + ")"; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number value: its first blank-delimited word (a ";" ends it too), written as a decimal
// number with an optional sign, point and exponent. A single digit, a plain integer and an
// exponent form are numbers as much as 2.0 is. A comma between digits is a decimal comma, which
// would otherwise be read as the end of the number.
double read_number(const GeneralKeyEntry& key, std::string_view value) {
  std::size_t start = value.find_first_not_of(" \t");
  std::size_t end = start == std::string_view::npos ? value.size() : value.find_first_of(" \t;", start);
  std::string word(start == std::string_view::npos ? std::string_view() : value.substr(start, end - start));
  for (std::size_t i = 1; i + 1 < word.size(); ++i)
    if (word[i] == ',' && is_digit(word[i - 1]) && is_digit(word[i + 1])) fatal(161, word.c_str());
  std::size_t i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < word.size() && is_digit(word[i])) ++i, ++digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && is_digit(word[i])) ++i, ++digits;
  }
  if (digits > 0 && i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    std::size_t at = i + 1;
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
    std::size_t exponent = at;
    while (at < word.size() && is_digit(word[at])) ++at;
    if (at > exponent) i = at;
  }
  // A number too large for a double has no meaning for any setting.
  double number = digits > 0 && i == word.size() ? std::strtod(word.c_str(), nullptr) : NAN;
  if (!std::isfinite(number)) unreadable(key, value, " (Zahl erwartet)");
  return number;
}

// The first token of an enumeration, flag or name value; a value without one is unreadable.
std::string read_token(const GeneralKeyEntry& key, std::string_view value, const std::string& hint) {
  std::optional<std::string> token = find_token(value);
  if (!token) unreadable(key, value, hint);
  return *token;
}

// Stores the value into the key's destination; a value that does not read ends the run with
// message 164 (161 for a decimal comma). Returns true when the destination received a new
// value: a text key without a quoted text keeps its text (warning 165 unless the value is
// empty, which the program's own report writes for a key without text).
bool apply_by_type(Loading& load, const GeneralKeyEntry& key, const std::string& value) {
  Settings& s = load.settings;
  switch (key.type) {
    case ValueType::number:
      s.*key.number = read_number(key, value);
      return true;
    case ValueType::text:
      if (std::optional<std::string> quoted = find_quoted(value)) {
        s.*key.text = *quoted;
        return true;
      }
      if (!trimmed(value).empty()) warning(165, key.name);
      return false;
    case ValueType::enumeration: {
      std::string token = read_token(key, value, allowed(key.word_list));
      int index = word_index(key.word_list, token);
      if (index < 0) unreadable(key, value, allowed(key.word_list));
      s.*key.index = index;
      return true;
    }
    case ValueType::flag: {
      const std::string hint = " (erlaubt: " + joined(words(kTrueWords)) + "; " + joined(words(kFalseWords)) + ")";
      int truth = general_flag(read_token(key, value, hint));
      if (truth < 0) unreadable(key, value, hint);
      s.*key.flag = truth == 1;
      return true;
    }
    case ValueType::point_name:
      s.*key.index = intern_point_name(load.tables, read_token(key, value, " (Name erwartet)").c_str());
      return true;
    case ValueType::parameter_name:
      s.*key.index = intern_parameter_name(load.tables, read_token(key, value, " (Name erwartet)").c_str());
      return true;
  }
  return false;
}

// "Selection": the blank-separated pieces of the value, each a point name.
void read_selection(Loading& load, const std::string& value) {
  std::vector<int>& selection = load.data.plot.selection;
  selection.clear();
  std::size_t position = 0;
  constexpr const char* kSeparators = " \t\n\r";
  while ((position = value.find_first_not_of(kSeparators, position)) != std::string::npos) {
    std::size_t end = value.find_first_of(kSeparators, position);
    std::string piece = value.substr(position, end == std::string::npos ? std::string::npos : end - position);
    selection.push_back(intern_point_name(load.tables, piece.c_str()));
    position = end;
  }
}

}  // namespace

int find_general_key(const std::string& key) {
  for (int index = 0; index < kGeneralKeyCount; ++index)
    if (key == kGeneralKeys[index].name) return index;
  return -1;
}

void apply_general_setting(Loading& load, int key, const std::string& value, long line) {
  if (key < 0 || key >= kGeneralKeyCount) return;
  bool stored = apply_by_type(load, kGeneralKeys[key], value);
  // The test keys are given in percent and held as probabilities.
  if (stored && key == key_FTestAlpha) load.settings.ftest_alpha *= 0.01;
  if (stored && key == key_TTestAlpha) load.settings.ttest_alpha *= 0.01;
  // A remark line without a quoted text has nothing new to say, so it appends nothing rather
  // than repeating the previous remark.
  if (stored && key == key_Bemerkung) {
    Remark remark{load.settings.remark.substr(0, kRemarkLength), line};
    load.tables.remarks.push_back(std::move(remark));
  }
}

void apply_plot_setting(Loading& load, const std::string& key, const std::string& value) {
  PlotSettings& p = load.data.plot;
  auto set_int = [&value](int& destination) {
    if (std::optional<long> number = find_integer(value)) destination = clamped_int(*number);
  };
  auto set_float = [&value](float& destination) {
    if (std::optional<double> number = find_number(value)) destination = static_cast<float>(*number);
  };
  if (key == "Selection") read_selection(load, value);
  else if (key == "SelectionWithBorder") p.selection_with_border = is_true(value);
  else if (key == "TextSize") set_int(p.text_size);
  else if (key == "TextColor") set_int(p.text_color);
  else if (key == "StrokeWidth") set_float(p.stroke_width);
  else if (key == "ScaleResiduum") set_float(p.scale_residual);
  else if (key == "ScaleOutlier") set_float(p.scale_outlier);
  else if (key == "Symbols") p.symbols = is_true(value);
  else if (key == "EllipseColor") set_int(p.ellipse_color);
  else if (key == "RelEllipseColor") set_int(p.rel_ellipse_color);
  // "PaperSize" and unknown keys: accepted without effect.
}

void apply_scene_setting(Loading& load, const std::string& key, const std::string& value) {
  if (key != "Scale") return;
  double read[3];
  int count = std::sscanf(value.c_str(), "%lf %lf %lf", &read[0], &read[1], &read[2]);
  // "%lf" also reads "inf", "nan" and overflowing exponents; a scale that is no finite number
  // would only spoil the scene, so such an axis keeps its scale.
  for (int axis = 0; axis < count; ++axis)
    if (std::isfinite(read[axis])) load.data.scene.scale[axis] = read[axis];
}

}  // namespace quavi
