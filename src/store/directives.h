// The output definitions the input file collects while it is read: template outputs
// (".Modell"), residual lists (".Residuen"), correlation lists (".Korrelation"), commands
// (".Command") and relative confidence ellipse pairs ("RelativeKonfidenzellipse" in
// ".Funktionen"). The reader fills them (input/directives.h); each list keeps input order; the
// output stages walk it after the last solution and may clear it when they are done.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quavi {

inline constexpr std::size_t kDirectiveFileNameLength = 255;  // file names, selection texts
inline constexpr std::size_t kCommandLength = 1024;
inline constexpr std::size_t kEllipseNameLength = 32;

enum TemplateKind : int { template_unknown = 0, template_VRML = 1, template_other = -1 };

struct TemplateOutput {
  std::string template_name = "quavi.modell";
  std::string output_name = "quavi.modell.out";
  int kind = template_unknown;
};

// Residual list kinds: the index of the selection's part before its first "." among "All",
// "Good", "Bad", -1 for any other selection. A directive without "Select" keeps
// kResidualKindUnset, which the writer treats as "write nothing". The writer itself decides by
// the selection text ("Multi", or a group) and by `mode_text` (export/lists.h).
inline constexpr int kResidualKindUnset = -2;

struct ResidualList {
  std::string file_name = "quavi.residuen.out";
  std::string selection;
  int kind = kResidualKindUnset;
  int mode = 0;  // 0 "Multi", -1 any other word
  // The "Mode" value as written ("All", "Good", "Bad" choose which observations a group's
  // list shows); empty without "Mode".
  std::string mode_text;
};

// A correlation list: its file name (empty until an "Output" line names it) and its selection
// texts in input order.
struct CorrelationList {
  std::string file_name;
  std::vector<std::string> selections;
};

// One relative confidence ellipse pair with the results the ellipse stage fills.
struct RelativeEllipse {
  std::string first_name;
  std::string second_name;
  // Both in the order of a point's coordinate vector: north, east, height.
  double midpoint[3] = {0.0, 0.0, 0.0};
  double difference[3] = {0.0, 0.0, 0.0};  // second point minus first, metres
  double axis_a[3] = {0.0, 0.0, 0.0};  // semi-axis (m), Hz (gon), V (gon)
  double axis_b[3] = {0.0, 0.0, 0.0};
  double axis_c[3] = {0.0, 0.0, 0.0};
  double axes[9] = {};
};

struct Directives {
  std::vector<TemplateOutput> templates;
  std::vector<ResidualList> residual_lists;
  std::vector<CorrelationList> correlation_lists;
  std::vector<std::string> commands;  // empty text: a ".Command" block without a "Command" line
  std::vector<RelativeEllipse> relative_ellipses;
};

}  // namespace quavi
