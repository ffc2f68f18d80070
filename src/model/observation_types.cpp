// The observation type table and the tables of unknown kinds, parameter kinds and
// condition-function types. The order of every table is the program's numbering: other stages
// store and compare these indices.
#include "model/observation_types.h"

#include "base/messages.h"
#include "model/conditions.h"
#include "model/equations_axes.h"
#include "model/equations_camera.h"
#include "model/equations_coordinates.h"
#include "model/equations_lines.h"
#include "model/equations_shapes.h"
#include "model/equations_terrestrial.h"
#include "model/equations_transformed.h"
#include "model/units.h"

#include <cstring>
#include <string>

namespace quavi {

namespace {

// clang-format off
constexpr ObservationType kTypes[kObservationTypeCount] = {
    {"s0", "%-2s", "", "", "", nullptr, 0, nullptr, false, 0, "", 0, {kNoKey, kNoKey}},  // 0
    {"H", "%-2s", "HorizDirection", "Horizontalrichtung", "%13.5lf", direction_equation, 0x1, "---------     ", true, 2, "00", 0, {kNoKey, kNoKey}},  // 1
    {"H2", "%-2s", "HorizDirection2", "Horizontalrichtung2", "%13.5lf", direction_equation, 0x1, "---------     ", true, 2, "00", 0, {kNoKey, kNoKey}},  // 2
    {"S", "%-2s", "HorizDistance", "Horizontalstrecke", "%12.4lf ", horizontal_distance_equation, 0x2, "    |         ", true, 2, "00", 1, {kScaleKey, kNoKey}},  // 3
    {"V", "%-2s", "VerticalAngle", "Vertikalwinkel", "%13.5lf", zenith_angle_equation, 0x20, "    >         ", true, 2, "00", 1, {kTargetHeightKey, kNoKey}},  // 4
    {"D", "%-2s", "Distance", "Raumstrecke", "%12.4lf ", slope_distance_equation, 0x40, "    =         ", true, 2, "00", 2, {kTargetHeightKey, kScaleKey}},  // 5
    {"h", "%-2s", "Height", "Hoehenunterschied", "%12.4lf ", height_difference_equation, 0x10, "    o         ", true, 2, "00", 1, {kTargetHeightKey, kNoKey}},  // 6
    {"dX", "%-2s", "deltaX", "", "%12.4lf ", delta_x_equation, 0x80, nullptr, true, 2, "00", 0, {kNoKey, kNoKey}},  // 7
    {"dY", "%-2s", "deltaY", "", "%12.4lf ", delta_y_equation, 0x100, nullptr, true, 2, "00", 0, {kNoKey, kNoKey}},  // 8
    {"dZ", "%-2s", "deltaZ", "", "%12.4lf ", delta_z_equation, 0x200, nullptr, true, 2, "00", 0, {kNoKey, kNoKey}},  // 9
    {"dT", "%-3s", "deltaAzimut", "", "%13.5lf", angle_between_lines_equation, 0x400, nullptr, false, 4, "0000", 0, {kNoKey, kNoKey}},  // 10
    {"Lot", "%-3s", "ortho", "", "%12.4lf ", perpendicular_offset_equation, 0x800, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 11
    {"Re", "%-4s", "East", "", "%12.4lf ", east_equation, 0x4, nullptr, false, 1, "0", 0, {kNoKey, kNoKey}},  // 12
    {"Ho", "%-4s", "North", "", "%12.4lf ", north_equation, 0x8, nullptr, false, 1, "0", 0, {kNoKey, kNoKey}},  // 13
    {"hoe", "%-4s", "Up", "", "%12.4lf ", height_equation, 0x1000, nullptr, false, 1, "0", 0, {kNoKey, kNoKey}},  // 14
    {"dRe", "%-4s", "deltaEast", "", "%12.4lf ", delta_east_equation, 0x10100000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 15
    {"dHo", "%-4s", "deltaNorth", "", "%12.4lf ", delta_north_equation, 0x20100000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 16
    {"dhoe", "%-4s", "deltaUP", "", "%12.4lf ", delta_height_equation, 0x40100000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 17
    {"X", "%-2s", "X", "", "%13.4lf ", x3d_equation, 0x2000, nullptr, false, 1, "0", 0, {kNoKey, kNoKey}},  // 18
    {"Y", "%-2s", "Y", "", "%13.4lf ", y3d_equation, 0x4000, nullptr, false, 1, "0", 0, {kNoKey, kNoKey}},  // 19
    {"Z", "%-2s", "Z", "", "%13.4lf ", z3d_equation, 0x8000, nullptr, false, 1, "0", 0, {kNoKey, kNoKey}},  // 20
    {"X'", "%-2s", "Xt", "", "%13.4lf ", x_transformed_equation, 0x10000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 21
    {"Y'", "%-2s", "Yt", "", "%13.4lf ", y_transformed_equation, 0x20000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 22
    {"Z'", "%-2s", "Zt", "", "%13.4lf ", z_transformed_equation, 0x40000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 23
    {"Xg", "%-3s", "Xg", "", "%13.4lf ", xg_equation, 0x100000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 24
    {"Yg", "%-3s", "Yg", "", "%13.4lf ", yg_equation, 0x120000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 25
    {"Zg", "%-3s", "Zg", "", "%13.4lf ", zg_equation, 0x110000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 26
    {"dXg", "%-3s", "deltaXg", "", "%12.4lf ", dxg_equation, 0x200000, "          ----->", false, 4, "0000", 0, {kNoKey, kNoKey}},  // 27
    {"dYg", "%-3s", "deltaYg", "", "%12.4lf ", dyg_equation, 0x220000, "     -----    > ", false, 4, "0000", 0, {kNoKey, kNoKey}},  // 28
    {"dZg", "%-3s", "deltaZg", "", "%12.4lf ", dzg_equation, 0x210000, "-----        >  ", false, 4, "0000", 0, {kNoKey, kNoKey}},  // 29
    {"dX'", "%-3s", "deltaXt", "", "%13.4lf ", dx_transformed_equation, 0x300000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 30
    {"dY'", "%-3s", "deltaYt", "", "%13.4lf ", dy_transformed_equation, 0x320000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 31
    {"dZ'", "%-3s", "deltaZt", "", "%13.4lf ", dz_transformed_equation, 0x310000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 32
    {"pr", "%-1s", "pseudorange", "PseudoRange", "%12.4lf ", pseudorange_equation, 0x1020000, nullptr, false, 4, "0011", 0, {kNoKey, kNoKey}},  // 33
    {"trp", "%-1s", "triple", "triple", "%12.4lf ", triple_difference_equation, 0x2020000, nullptr, false, 6, "", 0, {kNoKey, kNoKey}},  // 34
    {"F", "%-1s", "Area", "", "%12.4lf ", area_equation, 0x40200000, nullptr, false, -1, "", 0, {kNoKey, kNoKey}},  // 35
    {"Reg", "%-3s", "Eeastg", "", "%12.4lf ", reg_equation, 0x400000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 36
    {"Hog", "%-3s", "Northg", "", "%12.4lf ", hog_equation, 0x410000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 37
    {"hog", "%-3s", "Upg", "", "%12.4lf ", hg_equation, 0x420000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 38
    {"Kreis", "%-8s", "Circle", "", "%12.4lf ", circle_equation, 0x1000000, nullptr, false, 3, "100", 0, {kNoKey, kNoKey}},  // 39
    {"Kreis3D", "%-8s", "Circle3D", "", "%12.4lf ", circle3d_equation, 0x2000000, nullptr, false, 4, "1100", 0, {kNoKey, kNoKey}},  // 40
    {"Ebene", "%-8s", "Plane", "", "%12.4lf ", plane_equation, 0x3000000, nullptr, false, 2, "10", 0, {kNoKey, kNoKey}},  // 41
    {"Ellipse", "%-8s", "Ellipse", "", "%12.4lf ", ellipse_equation, 0xc000000, nullptr, false, 3, "100", 0, {kNoKey, kNoKey}},  // 42
    {"Kugel", "%-8s", "Sphere", "", "%12.4lf ", sphere_equation, 0x4000000, nullptr, false, 3, "100", 0, {kNoKey, kNoKey}},  // 43
    {"XKugel", "%-8s", "SphereX", "", "%12.4lf ", sphere_x_equation, 0x5000000, nullptr, false, 3, "101", 0, {kNoKey, kNoKey}},  // 44
    {"YKugel", "%-8s", "SphereY", "", "%12.4lf ", sphere_y_equation, 0x6000000, nullptr, false, 3, "101", 0, {kNoKey, kNoKey}},  // 45
    {"ZKugel", "%-8s", "SphereZ", "", "%12.4lf ", sphere_z_equation, 0x7000000, nullptr, false, 3, "101", 0, {kNoKey, kNoKey}},  // 46
    {"Gerade", "%-8s", "Line", "", "%12.4lf ", line_equation, 0x8000000, nullptr, false, 3, "100", 0, {kNoKey, kNoKey}},  // 47
    {"Zylinder", "%-8s", "Cylinder", "", "%12.4lf ", cylinder_equation, 0x9000000, nullptr, false, 2, "10", 0, {kNoKey, kNoKey}},  // 48
    {"Superellipsoid", "%1s", "Superquadric", "", "%12.4lf ", superellipsoid_equation, 0xd000000, nullptr, false, 2, "10", 0, {kNoKey, kNoKey}},  // 49
    {"dNormale", "%-8s", "dNormale", "", "%12.5lf ", normal_angle_equation, 0xa000000, nullptr, false, 2, "11", 0, {kNoKey, kNoKey}},  // 50
    {"dEbene", "%-8s", "dPlane", "", "%12.4lf ", plane_distance_equation, 0xb000000, nullptr, false, 2, "11", 0, {kNoKey, kNoKey}},  // 51
    {"px", "%-2s", "PixelX", "", "%12.6lf ", image_x_equation, 0x510000, nullptr, false, 2, "20", 0, {kNoKey, kNoKey}},  // 52
    {"py", "%-2s", "PixelY", "", "%12.6lf ", image_y_equation, 0x520000, nullptr, false, 2, "20", 0, {kNoKey, kNoKey}},  // 53
    {"dAzimuth", "%-1s", "deltaAzimuth", "", "%12.6lf ", azimuth_difference_equation, 0x530000, nullptr, false, 2, "11", 0, {kNoKey, kNoKey}},  // 54
    {"dTilt", "%-1s", "deltaTilt", "", "%12.6lf ", tilt_difference_equation, 0x540000, nullptr, false, 2, "11", 0, {kNoKey, kNoKey}},  // 55
    {"dSwing", "%-1s", "deltaSwing", "", "%12.6lf ", swing_difference_equation, 0x550000, nullptr, false, 2, "11", 0, {kNoKey, kNoKey}},  // 56
    {"Hexz", "%-3s", "HorizDirectionOffset", "Horizontalrichtung exzentrisch", "%13.5lf", eccentric_direction_equation, 0x1, "---------     ", false, 4, "3001", 0, {kNoKey, kNoKey}},  // 57
    {"Vexz", "%-3s", "VerticalAngleOffset", "Vertikalwinkel exzentrisch", "%13.5lf", eccentric_zenith_equation, 0x20, "    >         ", false, 4, "3001", 1, {kTargetHeightKey, kNoKey}},  // 58
    {"Dexz", "%-3s", "DistanceOffset", "Raumstrecke exzentrisch", "%12.4lf ", eccentric_distance_equation, 0x40, "    =         ", false, 4, "3001", 1, {kTargetHeightKey, kNoKey}},  // 59
    {"b", "%-1s", "ObservedUnknown", "Beobachtete Unbekannte", "%12.4lf ", observed_unknown_equation, 0x10000000, nullptr, false, 1, "4", 1, {kNoKey, kNoKey}},  // 60
    {"Re'", "%-4s", "Eastt", "", "%12.4lf ", re_transformed_equation, 0x610000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 61
    {"Ho'", "%-4s", "Northt", "", "%12.4lf ", ho_transformed_equation, 0x620000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 62
    {"hoe'", "%-4s", "Upt", "", "%12.4lf ", hoe_transformed_equation, 0x630000, nullptr, false, 2, "00", 0, {kNoKey, kNoKey}},  // 63
    {"dRe'", "%-4s", "deltaEastt", "", "%12.4lf ", dre_transformed_equation, 0x640000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 64
    {"dHo'", "%-4s", "deltaNortht", "", "%12.4lf ", dho_transformed_equation, 0x650000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 65
    {"dhoe'", "%-4s", "deltaUpt", "", "%12.4lf ", dhoe_transformed_equation, 0x660000, nullptr, false, 3, "000", 0, {kNoKey, kNoKey}},  // 66
    {"dCollimationAxisError", "%-1s", "deltaCollimationAxisError", "", "%12.6lf ", collimation_axis_error_equation, 0x710000, nullptr, false, 2, "55", 0, {kNoKey, kNoKey}},  // 67
    {"dTrunnionAxisError", "%-1s", "deltaTrunnionAxisError", "", "%12.6lf ", trunnion_axis_error_equation, 0x720000, nullptr, false, 2, "55", 0, {kNoKey, kNoKey}},  // 68
    {"dVerticalEccentricityError", "%-1s", "deltaVerticalEccentricityError", "", "%12.6lf ", vertical_index_error_equation, 0x730000, nullptr, false, 2, "55", 0, {kNoKey, kNoKey}},  // 69
    {"dCircleScaleEccentricityMax", "%-1s", "dCircleScaleEccentricityMax", "", "%12.6lf ", circle_eccentricity_max_equation, 0x740000, nullptr, false, 2, "55", 0, {kNoKey, kNoKey}},  // 70
    {"dCircleScaleEccentricityDir", "%-1s", "dCircleScaleEccentricityDir", "", "%12.6lf ", circle_eccentricity_dir_equation, 0x750000, nullptr, false, 2, "55", 0, {kNoKey, kNoKey}},  // 71
    {"Abszisse", "%-11s", "Abscissa", "Abzisse", "%12.4lf ", abscissa_equation, 0x810000, nullptr, false, 2, "67", 2, {kFootPointKey, kScaleKey}},  // 72
    {"Fluchtung", "%-11s", "Alignment", "Fluchtung", "%12.4lf ", alignment_equation, 0x820000, nullptr, false, 2, "67", 1, {kFootPointKey, kNoKey}},  // 73
    {"Ordinate", "%-11s", "Ordinate", "Ordinate", "%12.4lf ", ordinate_equation, 0x830000, nullptr, false, 3, "670", 2, {kFootPointKey, kScaleKey}},  // 74
    {"Aufwinkeln", "%-11s", "AngleUp", "Aufwinkeln", "%12.4lf ", right_angle_equation, 0x840000, nullptr, false, 3, "670", 1, {kFootPointKey, kNoKey}},  // 75
    {"Strebe", "%-11s", "Bar", "Strebe", "%12.4lf ", strut_equation, 0x850000, nullptr, false, 3, "600", 1, {kScaleKey, kNoKey}},  // 76
    {"StrebePythagoras", "%-11s", "BarP", "StrebePythagoras", "%12.4lf ", strut_pythagoras_equation, 0x860000, nullptr, false, 3, "670", 2, {kFootPointKey, kScaleKey}},  // 77
    {"Messband", "%-11s", "Tape", "Messband", "%12.4lf ", tape_equation, 0x870000, nullptr, false, 2, "00", 1, {kScaleKey, kNoKey}},  // 78
    {"Parallele", "%-11s", "Parallel", "Parallele", "%12.4lf ", parallel_equation, 0x880000, nullptr, false, 4, "0000", 0, {kNoKey, kNoKey}},  // 79
};

// These one-letter aliases of unit classes keep each component row of the unknown-kind table on a
// line. Dimensionless, wavelength and refraction components name their class in full instead.
constexpr UnitClass L = UnitClass::length;
constexpr UnitClass A = UnitClass::angle;
constexpr UnitClass M = UnitClass::scale;
constexpr UnitClass I = UnitClass::image_length;

// A kind's position in this table is the index that find_unknown_kind returns. The order of its
// components gives their 1-based numbers, so "b:P:2" and "b:P:re" both select kind 0, component
// index 1. Only the first component_count entries of the twelve slots are filled, and lookups stop
// at component_count, so the empty slots are never read. Keys are matched case-sensitively: 'P'
// and 'p', or 'C' and 'c', are different kinds.
constexpr UnknownKind kUnknownKinds[kUnknownKindCount] = {
    {'P', NameSpace::point, ObjectTable::PUNKT, 2, {{"ho", L}, {"re", L}}},
    {'H', NameSpace::point, ObjectTable::HOEHEN, 1, {{"hoe", L}}},
    {'K', NameSpace::point, ObjectTable::PKTXY, 3, {{"x", L}, {"y", L}, {"z", L}}},
    {'T', NameSpace::point, ObjectTable::TRANS, 7,
     {{"tx", L}, {"ty", L}, {"tz", L}, {"rx", A}, {"ry", A}, {"rz", A}, {"m", M}}},
    {'A', NameSpace::point, ObjectTable::TRANS, 12,
     {{"tx", L}, {"ty", L}, {"tz", L}, {"rya", A}, {"rza", A}, {"rxb", A}, {"ryb", A}, {"rxg", A},
      {"ryg", A}, {"mx", M}, {"my", M}, {"mz", M}}},
    {'S', NameSpace::point, ObjectTable::STDPKTE, 2, {{"ori", A}, {"i", L}}},
    {'C', NameSpace::point, ObjectTable::CAM, 12,
     {{"cx", I}, {"cy", I}, {"px0", I}, {"py0", I}, {"K1", L}, {"K2", L}, {"K3", L}, {"K4", L},
      {"P1", L}, {"P2", L}, {"C1", L}, {"C2", L}}},
    {'p', NameSpace::parameter, ObjectTable::PARAM, 3,
     {{"p1", UnitClass::dimensionless}, {"p2", UnitClass::dimensionless}, {"p3", UnitClass::dimensionless}}},
    {'a', NameSpace::parameter, ObjectTable::PAPPROX, 3, {{"km", M}, {"k0", L}, {"refrak", UnitClass::refraction}}},
    {'c', NameSpace::parameter, ObjectTable::ACHSFEHLER, 5,
     {{"zf", A}, {"kf", A}, {"hidx", A}, {"TKmax", L}, {"TKdir", A}}},
    {'z', NameSpace::parameter, ObjectTable::ZYKLAP, 7,
     {{"f", UnitClass::wavelength}, {"a1", L}, {"b1", L}, {"a2", L}, {"b2", L}, {"a3", L}, {"b3", L}}},
};

// The names are indexed by ParameterKind, so the thirteen entries must stay in the order of that
// enum. Lookups go through parameter_kind_name, which checks the range first.
constexpr const char* kParameterKindNames[kParameterKindCount] = {
    "default", "EDM", "radius", "plane", "uv", "camerarot", "cricle3d", "line", "cylinder", "ellipse",
    "superellipsoid", "scale factor", "eccentricity"};

// "X", "Y" and "Z" name a parameter and two points (the difference of their coordinates), or
// a parameter and one point (its coordinate).
constexpr ConditionType kConditionTypes[kConditionTypeCount] = {
    {"?", "", 0, nullptr},
    {"X", "100", 1, condition_north},
    {"Y", "100", 1, condition_east},
    {"Z", "100", 1, condition_height},
    {"E", "100", 0, condition_distance},
    {"A", "1000", 0, condition_offset},
    {"W", "10000", 0, condition_angle},
    {"w", "000", 0, condition_angle_difference},
    {"m", "000", 0, condition_scale_difference},
    {"Raumstrecke", "100", 0, condition_slope_distance},
};
// clang-format on

int use_counts[kObservationTypeCount];

// The scan starts at 1, so the empty entry 0 can never be returned. It returns the first index
// whose station_based flag matches and whose code equals `code` character for character. For
// example, "H" with station_based true gives 1, while "H" with station_based false gives -1 unless
// a later non-station type shares the code.
int find_type(std::string_view code, bool station_based) {
  // Comparing a string_view with a const char* compares the full text, so "H" does not match "H2",
  // "Hexz" or "h".
  for (int index = 1; index < kObservationTypeCount; ++index)
    if (kTypes[index].station_based == station_based && code == kTypes[index].code) return index;
  return -1;
}

}  // namespace

// There is no range check: `index` must lie in 0..79, as the type indices of ObservationTypeIndex
// do.
const ObservationType& observation_type(int index) { return kTypes[index]; }

// A reference is returned so that the loader can increment the count in place. The counts are
// namespace-scope ints, so they start at zero before the first network. As with observation_type,
// the index is not checked.
int& type_use_count(int index) { return use_counts[index]; }

// This must run before a second network is loaded. Otherwise the counts, and the report lists
// built from them, would add up across runs.
void reset_type_use_counts() {
  for (int& count : use_counts) count = 0;
  // The variants "X'", "Y'", "Z'" chose belong to the last network as the counts do.
  reset_transformed_variants();
}

// When neither ':' nor '(' occurs, find_first_of gives npos and substr keeps the whole word. So
// "b:P:re" gives "b", "Kreis(1)" gives "Kreis", "H" stays "H" and an empty word stays empty.
std::string_view type_code_token(std::string_view word) { return word.substr(0, word.find_first_of(":(")); }

int find_station_type(std::string_view code) { return find_type(code, true); }
int find_free_type(std::string_view code) { return find_type(code, false); }

// A station-based type is tried first, so if both halves of the table held the same code, the
// station-based one would win. If neither half holds it, the -1 from find_free_type is passed on.
int find_observation_type(std::string_view code) {
  int index = find_station_type(code);
  return index >= 0 ? index : find_free_type(code);
}

// Entry 0 is left out. Every code from 1 to 79 is followed by one blank, the last one included, so
// the list ends in a blank.
std::string type_code_list() {
  std::string list;
  for (int index = 1; index < kObservationTypeCount; ++index) {
    list += kTypes[index].code;
    list += ' ';
  }
  return list;
}

// Like observation_type, this does no range check: `index` must lie in 0..kUnknownKindCount-1.
const UnknownKind& unknown_kind(int index) { return kUnknownKinds[index]; }

int find_unknown_kind(std::string_view key) {
  // Only a key of exactly one character can match. An empty key or "PP" gives -1 at once, which is
  // what parse_observed_unknown relies on when a token lacks its colons.
  if (key.size() != 1) return -1;
  for (int index = 0; index < kUnknownKindCount; ++index)
    if (kUnknownKinds[index].key == key[0]) return index;
  return -1;
}

// The component is read as a number only when it is non-empty and holds nothing but digits.
// Anything else, such as "re" or "-1", goes to the name search below.
int find_unknown_component(const UnknownKind& kind, std::string_view component) {
  if (!component.empty() && component.find_first_not_of("0123456789") == std::string_view::npos) {
    // A number counts from 1; one outside the kind's components names nothing.
    if (component.size() > 3) return -1;
    // Because of the three-digit limit just above, the value is at most 999, so std::stoi never
    // reaches out_of_range. Leading zeros are accepted: "002" gives 2.
    int number = std::stoi(std::string(component));
    // The number 1 maps to index 0. For example, kind 'a' with "3" gives 2 ("refrak"), while "0",
    // or "4" for that three-component kind, gives -1.
    return number >= 1 && number <= kind.component_count ? number - 1 : -1;
  }
  // Names are matched exactly and case-sensitively against the kind's own components only. So "K1"
  // is found in kind 'C' but not in kind 'P'.
  for (int index = 0; index < kind.component_count; ++index)
    if (component == kind.components[index].name) return index;
  return -1;
}

// A kind outside 0..12 gives an empty string instead of reading past the table, so a report can
// print any stored value.
const char* parameter_kind_name(int kind) {
  return kind >= 0 && kind < kParameterKindCount ? kParameterKindNames[kind] : "";
}

const ConditionType& condition_type(int index) { return kConditionTypes[index]; }

// The loop starts at 1, so the placeholder "?" in entry 0 is never found. The codes are matched
// exactly, so "w" and "W" are different types.
int find_condition_type(std::string_view code) {
  for (int index = 1; index < kConditionTypeCount; ++index)
    if (code == kConditionTypes[index].code) return index;
  return -1;
}

// Only the parts after the first ':' are read; the prefix, normally "b", is not checked. For
// example, "b:P:re" gives first = 1, rest "P:re", second = 1, key "P" and component "re", and so
// kind 0, component 1.
ObservedUnknown parse_observed_unknown(std::string_view text) {
  std::size_t first = text.find(':');
  // If the token has no ':' at all, rest is empty. The key then becomes empty and fails the
  // one-letter check, ending in message 126 with an empty key.
  std::string_view rest = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
  std::size_t second = rest.find(':');
  std::string key(rest.substr(0, second));
  // Everything after the second ':' is the component, including any further colons. So "b:P:re:x"
  // asks for "re:x", finds nothing and ends in 127. With only one colon, as in "b:P", the
  // component is empty and also ends in 127.
  std::string component(second == std::string_view::npos ? std::string_view() : rest.substr(second + 1));
  // fatal is reached before unknown_kind is indexed with a negative kind, so the line after it
  // only ever sees a valid kind.
  int kind = find_unknown_kind(key);
  // The axis-error kind has no current value an equation could compare with; axis errors are
  // observed with their own types.
  if (kind < 0 || unknown_kind(kind).key == 'c') fatal(126, key.c_str());
  // The component is resolved against the kind just found, so the same "1" means "ho" for 'P' but
  // "tx" for 'T'.
  int index = find_unknown_component(unknown_kind(kind), component);
  if (index < 0) fatal(127, component.c_str(), key.c_str());
  return {kind, index};
}

// Both indices are taken as they stand. They are valid when they come from parse_observed_unknown,
// since that only returns a kind in range and a component below the kind's component_count.
double observed_unknown_factor(const ObservedUnknown& unknown) {
  const UnknownComponent& component = unknown_kind(unknown.kind).components[unknown.component];
  // Only components of the angle class are scaled, by kRho. Lengths, scales, image lengths,
  // wavelengths, refraction and dimensionless components are all held as entered, with factor 1.
  return component.unit == UnitClass::angle ? kRho : 1.0;
}

}  // namespace quavi
