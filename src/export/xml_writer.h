// The writer of one XML document, shared by the files of the XML export (xml_export.cpp:
// the frame, meta data, options, statistics and groups; xml_unknowns.cpp; xml_observations.cpp).
// Internal to the export.
#pragma once

#include <cstdio>
#include <string>

#include "base/output_file.h"
#include "engine/derived_figures.h"
#include "engine/run.h"
#include "engine/unknown_accuracy.h"
#include "export/xml_export.h"
#include "model/observation_types.h"
#include "store/network_tables.h"

namespace quavi::xml {

inline constexpr double kGonPerRadian = 63.66197723675813;  // 200/pi

// snprintf into a std::string of any length.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// One document being written: the stream, the form and the run it describes.
class XmlWriter {
 public:
  XmlWriter(std::FILE* out, Run& run, const DerivedFigures& figures, const XmlExport& what, bool attributes)
      : out_(out), run_(run), t_(run.tables), figures_(figures), what_(what), attributes_(attributes),
        accuracy_(run.accuracy()) {}

  void document(const std::string& file_name);

  // The pieces of the document, which its three files write.
  void put(const std::string& text) { check_written(out_, std::fputs(text.c_str(), out_)); }
  // The value writer: `text` is already formatted; it is escaped here.
  void value(const char* name, const std::string& text) {
    const std::string escaped = xml_escaped(text);
    if (attributes_)
      put(format("%s=\"%s\" ", name, escaped.c_str()));
    else
      put(format("<%s>%s</%s>\n", name, escaped.c_str(), name));
  }
  // A number with `number_format` ("%.6lf" ...) in either form.
  void number(const char* name, const char* number_format, double x) { value(name, format(number_format, x)); }

  void meta(const std::string& file_name);
  void project();
  void options();
  void statistics();
  void unknowns();
  void classes();
  void observations();

  // One unknown element: `names`/`values`/`indices` of n values printed with `value_format`,
  // results with `sd_format` and `change_format`; `changes` are value - value0.
  struct Values {
    int n = 0;
    const char* const* names = nullptr;
    const double* values = nullptr;
    const double* changes = nullptr;
    const int* indices = nullptr;
    const char* value_format = "%.6lf";
    const char* sd_format = "%.6lf";
    const char* change_format = "%.6lf";
    // Per value: a format of its own (transformations: shifts, angles, scales); nullptr = above.
    const char* const* own_formats = nullptr;
    const double* sd_factors = nullptr;  // per value, nullptr = 1
  };
  void open_unknown(const char* element);
  void results_and_close(const char* element, const char* results, const Values& v, bool correlation);
  void values(const Values& v);
  void correlation(const Values& v);

  std::string point_name_text(int id) { return id < 0 ? "" : point_name(t_, id); }
  std::string parameter_name_text(int id) { return id < 0 ? "" : parameter_name(t_, id); }

  void observation(const ObservationRecord& o, int record);
  void observation_names(const ObservationType& type, int type_index, const ObservationRecord& o);
  void result_line(const ObservationRecord& o, int record);

  // The run and the stream, for the pieces.
  std::FILE* out_;
  Run& run_;
  NetworkTables& t_;
  const DerivedFigures& figures_;
  XmlExport what_;
  bool attributes_;
  UnknownAccuracy accuracy_;
};

}  // namespace quavi::xml
