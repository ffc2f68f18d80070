// The settings of a run as the input file gives them in "key = value" lines: the general
// settings (project texts, units, accuracy model of height differences, foot point, network
// scale, test error probabilities ...), the plot settings and the 3D-scene scale. The reader
// fills them (input/settings.h); every later stage reads them here at the moment it needs
// them. Settings attached to records take effect for the records read after the settings line.
#pragma once

#include <string>
#include <vector>

namespace quavi {

// Indices of the general keys, in the order the program numbers them.
enum GeneralKey : int {
  key_Projekt = 0, key_Bearbeiter, key_Quelle, key_EinheitWinkel, key_EinheitStrecke, key_Erdradius,
  key_RotationsMatrixTyp, key_KonfidenzBereichAzimut, key_t, key_Traegerwellenlaenge, key_ZielweitenTyp,
  key_ReduktionAufReststrecke, key_BezugAufSollstrecke, key_Fusspunkt, key_Netzmassstab, key_Bemerkung,
  key_Kovarianzmatrix, key_FTestAlpha, key_TTestAlpha,
};
inline constexpr int kGeneralKeyCount = 19;

// Values of "ZielweitenTyp", the accuracy model of height-difference groups.
enum SightLengthModel : int { model_sigma = 0, model_km, model_m, model_weight, model_weight_squared };

struct Settings {
  std::string project;  // "Projekt", with its double quotes; empty = none
  std::string editor;   // "Bearbeiter"
  std::string source;   // "Quelle"
  int angle_unit = 0;   // "EinheitWinkel": 0 gon, 1 deg, 2 altgrad
  int distance_unit = 0;  // "EinheitStrecke": 0 m
  double earth_radius = 6383000.0;
  int rotation_matrix_type = 0;  // 0 OmegaPhiKappa, 1 AzimuthTiltSwing, 2 AxisAngle
  double confidence_azimuth = 1000.0;  // "KonfidenzBereichAzimut"
  double target_height = 0.0;          // "t"
  double carrier_wavelength = 1.0;     // "Traegerwellenlaenge"
  int sight_length_model = model_km;   // "ZielweitenTyp"
  bool reduce_to_rest = true;          // "ReduktionAufReststrecke"
  bool refer_to_nominal = true;        // "BezugAufSollstrecke"
  int foot_point = -1;       // "Fusspunkt": point name id
  int scale_parameter = -1;  // "Netzmassstab": parameter name id (record 0 by default)
  std::string remark;        // the last "Bemerkung" text, with its quotes
  int covariance_matrix = 0; // "Kovarianzmatrix": 0 Original, 1 VarianzenAusBeobachtungsgruppe
  double ftest_alpha = 0.05; // "FTestAlpha", stored as a probability
  double ttest_alpha = 0.05; // "TTestAlpha", stored as a probability
};

struct PlotSettings {
  std::vector<int> selection;  // point name ids; each "Selection" line replaces the list
  bool selection_with_border = false;
  int text_size = 12;
  int text_color = 6;
  float stroke_width = 0.1f;
  float scale_residual = 1.0f;
  float scale_outlier = 1.0f;
  bool symbols = true;
  int ellipse_color = 3;
  int rel_ellipse_color = 4;
};

struct SceneSettings {
  double scale[3] = {1.0, 1.0, 1.0};  // ".VRML" "Scale"
};

// The defaults, with the test probabilities of options -V and -T.
Settings default_settings(double ftest_alpha, double ttest_alpha);

}  // namespace quavi
