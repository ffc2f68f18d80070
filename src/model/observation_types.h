// The observation types, and the vocabulary every observation equation shares: name kinds,
// unknown kinds (behind "b" observations and the names of unknowns in reports), parameter
// kinds and the condition-function types.
//
// The type table is one constant array indexed by type index (0 is an empty entry); the loader
// finds a type by its code, the assembly calls the type's equation, reports print its names and
// formats. Kind codes are compared for equality only and are not unique ("H", "H2" and "Hexz"
// share 0x1): code that must tell such types apart uses the type index.
#pragma once

#include <string_view>

#include "model/equation_row.h"

namespace quavi {

struct ObservationRecord;  // MWERT
struct ConditionEquation;  // one 'B' record

// Fills `row` (cleared by the caller) with the partial derivatives of one observation, its
// misclosure (observed - computed) and its a-priori standard deviation; the caller stores it.
using ObservationEquation = void (*)(const EquationContext& context, const ObservationRecord& observation,
                                     EquationRow& row);

// Indices of the settings keys that observations carry and the report prints with them.
inline constexpr int kNoKey = -1;
inline constexpr int kTargetHeightKey = 8;  // "t"
inline constexpr int kFootPointKey = 13;    // "Fusspunkt"
inline constexpr int kScaleKey = 14;        // "Netzmassstab"

struct ObservationType {
  const char* code;          // keyword of the input file
  const char* code_format;   // printf format of the code in report columns
  const char* name_en;       // used by the XML export
  const char* name_de;       // used by the 3D scene and reports; often empty
  const char* value_format;  // printf format of observed and adjusted values
  ObservationEquation equation;  // nullptr until the type's equation exists
  int kind;                      // kind code, see above
  const char* plot_style;        // line style of the 2D plot, or nullptr
  bool station_based;            // names[0] is an instrument set-up
  int name_count;                // names on the input line; -1 for the area's corner list
  const char* name_kinds;        // one character per name, see NameKind
  int attribute_count;
  int attributes[2];  // settings key indices, kNoKey for an empty slot
};

inline constexpr int kObservationTypeCount = 80;

// Type indices, named after their codes (a prime is written "t": "X'" is type_Xt).
enum ObservationTypeIndex : int {
  type_none = 0,
  type_H, type_H2, type_S, type_V, type_D, type_h, type_dX, type_dY, type_dZ, type_dT,
  type_Lot, type_Re, type_Ho, type_hoe, type_dRe, type_dHo, type_dhoe, type_X, type_Y, type_Z,
  type_Xt, type_Yt, type_Zt, type_Xg, type_Yg, type_Zg, type_dXg, type_dYg, type_dZg, type_dXt,
  type_dYt, type_dZt, type_pr, type_trp, type_F, type_Reg, type_Hog, type_hog, type_Kreis,
  type_Kreis3D, type_Ebene, type_Ellipse, type_Kugel, type_XKugel, type_YKugel, type_ZKugel,
  type_Gerade, type_Zylinder, type_Superellipsoid, type_dNormale, type_dEbene, type_px, type_py,
  type_dAzimuth, type_dTilt, type_dSwing, type_Hexz, type_Vexz, type_Dexz, type_b, type_Ret,
  type_Hot, type_hoet, type_dRet, type_dHot, type_dhoet, type_dCollimationAxisError,
  type_dTrunnionAxisError, type_dVerticalEccentricityError, type_dCircleScaleEccentricityMax,
  type_dCircleScaleEccentricityDir, type_Abszisse, type_Fluchtung, type_Ordinate,
  type_Aufwinkeln, type_Strebe, type_StrebePythagoras, type_Messband, type_Parallele,
};

// Characters of `name_kinds`.
enum NameKind : char {
  name_point = '0',            // a point (or the set-up in position 0 of a station-based type)
  name_parameter = '1',        // a PARAM record, which must exist
  name_current_photo = '2',    // from the reading context
  name_current_setup = '3',    // from the reading context (eccentric station)
  name_observed_unknown = '4', // b:<key>:<component>
  name_axis_errors = '5',      // an ACHSFEHLER record, which must exist
  name_current_line = '6',     // from the reading context
  name_foot_point = '7',       // the current "Fusspunkt" setting
};

const ObservationType& observation_type(int index);

// Use counts of loaded observations per type; reports list only types that were used.
int& type_use_count(int index);
void reset_type_use_counts();

// The code part of a token: the text before its first ':' or '('.
std::string_view type_code_token(std::string_view word);
// Exact, case-sensitive look-ups over types 1..79; -1 when not found.
int find_station_type(std::string_view code);
int find_free_type(std::string_view code);  // types that are not station-based
int find_observation_type(std::string_view code);  // station-based first, then the others

// The codes of types 1 to 79, each followed by a blank (the list of message 56).
std::string type_code_list();

// Unknown kinds: what a "b" observation can observe, and how unknowns are named in reports.
enum class NameSpace { point, parameter };
enum class UnitClass : int {
  dimensionless = 0, length = 1, angle = 2, scale = 3, image_length = 4, wavelength = 5, refraction = 6,
};
enum class ObjectTable { PUNKT, HOEHEN, PKTXY, TRANS, STDPKTE, CAM, PARAM, PAPPROX, ACHSFEHLER, ZYKLAP };

struct UnknownComponent {
  const char* name;
  UnitClass unit;
};

struct UnknownKind {
  char key;
  NameSpace name_space;
  ObjectTable table;
  int component_count;
  UnknownComponent components[12];
};

inline constexpr int kUnknownKindCount = 11;
const UnknownKind& unknown_kind(int index);
int find_unknown_kind(std::string_view key);  // -1 when none has this one-letter key
// 0-based component index from a 1-based number or a component name; -1 when neither.
int find_unknown_component(const UnknownKind& kind, std::string_view component);

// An observed-unknown token "b:<key>:<component>": kind and 0-based component index. Ends the
// run with 126 (unknown key, or the axis-error kind "c" that no equation observes) or 127.
struct ObservedUnknown {
  int kind;
  int component;
};
ObservedUnknown parse_observed_unknown(std::string_view token);
// Factor from the entered unit of the component to the held one (gon to radians for angles).
double observed_unknown_factor(const ObservedUnknown& unknown);

// Parameter kinds of PARAM records. A camera rotation holds its angles in radians; the angles
// that turn the eccentricity vector of "Hexz", "Vexz" and "Dexz" are held in gon as entered.
enum ParameterKind : int {
  param_default = 0, param_edm, param_radius, param_plane, param_uv, param_camerarot,
  param_circle3d, param_line, param_cylinder, param_ellipse, param_superellipsoid, param_scale_factor,
  param_eccentricity,
};
inline constexpr int kParameterKindCount = 13;
// "default", "EDM", ...; "cricle3d" is spelled so on purpose: the names are fixed text.
const char* parameter_kind_name(int kind);

// Condition-function types of the ".Funktionen" section.
// Fills `row` (cleared by the caller) with the partials of one condition and its misclosure;
// the caller stores it as the condition's row of the condition matrix.
using ConditionFunction = void (*)(const EquationContext& context, const ConditionEquation& condition,
                                   EquationRow& row);

struct ConditionType {
  const char* code;
  const char* name_kinds;
  int optional_names;          // how many of the last names a line may leave out
  ConditionFunction function;  // nullptr until the function exists
};

inline constexpr int kConditionTypeCount = 10;
const ConditionType& condition_type(int index);
int find_condition_type(std::string_view code);  // 1..9, -1 when none

}  // namespace quavi
