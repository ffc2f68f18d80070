// The XML document of a run: meta data, project, options, statistics, the unknowns with their
// results, the observation groups and the observations with their result lines.
#include "export/xml_export.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "base/messages.h"
#include "base/options.h"
#include "base/output_file.h"
#include "base/timer.h"
#include "engine/derived_figures.h"
#include "engine/run.h"
#include "export/xml_writer.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

// Builds the text byte by byte, so the result is at least as long as the input. For example "A<B"
// followed by a carriage return becomes "A&lt;B?". Bytes from 0x80 up pass through unchanged.
std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // The control test reads the unsigned byte, so Latin-1 letters (negative as a plain char on
      // signed platforms) are not taken for control characters and replaced.
      default: out += (u < 0x20 && c != '\t' && c != '\n') ? '?' : c;
    }
  }
  return out;
}

namespace xml {

// Measures the text with vsnprintf on a null buffer, then prints into a string of exactly that
// length plus the terminator, and drops the terminator at the end.
std::string format(const char* pattern, ...) {
  // Names and file names can be long, and a text cut inside an entity would not be XML.
  va_list args;
  va_start(args, pattern);
  // The first vsnprintf consumes `args`, so the second print needs its own copy of the argument
  // list, taken before the first use.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  // An encoding error makes vsnprintf return a negative length. The string is then sized for the
  // terminator alone and comes out empty.
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), pattern, again);
  va_end(again);
  text.pop_back();
  return text;
}

namespace {

// Day, month and four-digit year with dots, then the 24-hour time: 19 characters, well inside the
// 64-byte buffer.
std::string local_time_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct instead of a shared static one.
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

// A settings text without its enclosing double quotes.
std::string unquoted(const std::string& text) {
  // Strips the quotes only when both ends are quotes and there are at least two characters, so a
  // lone quote is kept. For example "\"Net\"" becomes "Net".
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

// Writes the prologue, then each section in a fixed order. The attribute form refers to the run's
// XSL style sheet, and the element form refers to a fixed CSS file, its own root name and its own
// DTD.
void XmlWriter::document(const std::string& file_name) {
  const RunIdentity& id = run_.identity;
  put("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
  if (attributes_)
    put(format("<?xml-stylesheet type=\"text/xsl\" href=\"%s\"?>\n", xml_escaped(run_.options.xsl_name).c_str()));
  else
    put("<?xml-stylesheet type=\"text/css\" href=\"xmlquavi.css\"?>\n");
  // A comment may not hold "--".
  std::string maker = id.maker_line;
  // Each pass replaces the first "--" and searches again from the start. The loop ends because
  // every replacement removes one hyphen: "---" becomes "- -".
  for (std::size_t k; (k = maker.find("--")) != std::string::npos;) maker.replace(k, 2, "- ");
  put("<!-- created by Quavi " + maker + " -->\n");
  const char* root = attributes_ ? "XMLquavi" : "XMLquavie";
  put(format("<!DOCTYPE %s SYSTEM \"%s\">\n", root, attributes_ ? "xmlquavi.dtd" : "xmlquavie.dtd"));
  put(format("<%s>\n", root));
  meta(file_name);
  project();
  options();
  statistics();
  unknowns();
  classes();
  observations();
  put(format("</%s>\n", root));
}

// Meta, options and statistics are attributes in both forms.
void XmlWriter::meta(const std::string& file_name) {
  const RunIdentity& id = run_.identity;
  // The time is read once, so "created" and "modified" always carry the same text.
  const std::string now = local_time_text();
  put("<Meta ");
  put("author=\"Quavi\" ");
  put(format("created=\"%s\" ", now.c_str()));
  put(format("modified=\"%s\" ", now.c_str()));
  put("version=\"1.0.0\" ");
  put(format("processor=\"%s\" ", xml_escaped(id.program + " " + id.maker_line).c_str()));
  put(format("filename=\"%s\" ", xml_escaped(file_name).c_str()));
  put("/>\n");
}

void XmlWriter::project() {
  const Settings& s = run_.settings;
  put("<Project>\n");
  // Each optional setting is written only when it is not empty, with its quotes stripped before
  // escaping. The File element is always written.
  if (!s.project.empty()) put(xml_escaped(unquoted(s.project)) + " \n");
  if (!s.editor.empty()) put("  <Editor>\n" + xml_escaped(unquoted(s.editor)) + " \n  </Editor>\n");
  if (!s.source.empty()) put("  <Source>\n" + xml_escaped(unquoted(s.source)) + " \n  </Source>\n");
  put("  <File>\n" + xml_escaped(run_.identity.input_name) + " ");
  put("  </File>\n");
  put("</Project>\n");
}

void XmlWriter::options() {
  const RunOptions& o = run_.options;
  put("<Options ");
  put(format("testL1=\"%lf\" ", o.l1_bound));
  // Three values share one attribute, separated by commas. For example, bound 3.29 with 5 and 1
  // gives "3.290000,5,1".
  put(format("testDataSnooping=\"%lf,%d,%d\" ", o.snooping_bound, o.snooping_max_rounds, o.snooping_per_round));
  put(format("freeNet=\"%s\" ", !o.free_network ? "none" : (o.partial_trace ? "tracePart" : "traceWhole")));
  // L1 takes precedence when both outlier tests are set. Likewise partial_trace only matters for a
  // free network.
  put(format("Outliers=\"%s\" ", o.l1 ? "L1" : (o.snooping ? "DataSnooping" : "none")));
  // Any plot format outside 1 to kPlotFormatCount-1 falls back to index 0, which prints the fixed
  // word instead of reading kPlotFormats.
  const int plot_format = o.plot_format >= 1 && o.plot_format < kPlotFormatCount ? o.plot_format : 0;
  put(format("PlotFormat=\"%s\" ", plot_format == 0 ? "undefiend" : kPlotFormats[plot_format]));
  put(format("PlotFileName=\"%s\" ", xml_escaped(o.plot_name).c_str()));
  put(format("calculateInitialValues=\"%s\" ",
             !o.approximate ? "none" : (o.prefer_traverses ? "polygons" : "standard")));
  put(format("maxIteration_Pre_L2 =\"%d\" ", o.iterations[kPreAdjustment].max_iterations));
  put(format("maxIteration_Post_L2=\"%d\" ", o.iterations[kFinalAdjustment].max_iterations));
  // %le writes the iteration bounds in exponent form, so small thresholds keep their digits.
  put(format("thresholdIteration_Pre_L2 =\"%le\" ", o.iterations[kPreAdjustment].bound));
  put(format("thresholdIteration_Post_L2=\"%le\" ", o.iterations[kFinalAdjustment].bound));
  put(format("estimateVariance=\"%s\" ", o.variance_components ? "true" : "false"));
  put(">\n");
  // The run line becomes the element's text after the attributes.
  put(xml_escaped(run_.identity.run_line) + "\n");
  put("</Options>\n");
}

void XmlWriter::statistics() {
  const RunOptions& o = run_.options;
  put("<Statistics ");
  put(format("cntIteration_Pre_L2 =\"%d\" ", o.iterations[kPreAdjustment].done));
  put(format("cntIteration_Post_L2=\"%d\" ", o.iterations[kFinalAdjustment].done));
  put(format("cntIteration_Post_L1=\"%d\" ", run_.robust.l1_iterations));
  put(format("cntIteration_Post_LI=\"%d\" ", run_.robust.linf_iterations));
  put(format("thresholdIteration_Pre_L2 =\"%le\" ", o.iterations[kPreAdjustment].last_mean_square));
  put(format("thresholdIteration_Post_L2=\"%le\" ", o.iterations[kFinalAdjustment].last_mean_square));
  put(format("observations_count=\"%d\" ", figures_.assembled_observations));
  put(format("unknowns_count=\"%d\" ", t_.counters.unknowns));
  put(format("outliers_count=\"%d\" ", figures_.outliers));
  // The a-priori standard deviation is written as the fixed text "1.0". The a-posteriori values
  // come from the pre-adjustment iteration record and from the engine.
  put("s0_apriori =\"1.0\" ");
  put(format("s0_aposterior_Pre =\"%le\" ", o.iterations[kPreAdjustment].last_sigma0));
  put(format("s0_aposterior_Post =\"%le\" ", run_.engine.sigma0_hat));
  put("/>\n");
}

void XmlWriter::classes() {
  // With no groups at all the section is left out entirely. Inside the walk, a group with no
  // observations is skipped by returning from the lambda, which moves on to the next group.
  if (t_.KLASS.count == 0) return;
  put("<ObservationClasses>\n");
  table_for_each(t_.KLASS, [&] {
    const GroupRecord g = t_.KLASS.record;
    if (g.count == 0) return;
    const std::string name = xml_escaped(parameter_name_text(g.name));
    const char* hypothesis = g.test_ok ? "true" : "false";
    if (attributes_) {
      // Both forms leave ObservationClass open with Test nested inside it, and the one closing tag
      // after the branch serves both.
      put(format("<ObservationClass Name=\"%s\" count=\"%d\" bias_prior=\"%lf\" drift_prior=\"%lf\" bias_post=\"%lf\"> ",
                 name.c_str(), g.count, g.sigma0[0], g.sigma0[1], g.sigma[0]));
      put(format("<Test critical_value=\"%lf\" test_value=\"%lf\" hypothesis_is=\"%s\"/>", g.f_quantile,
                 g.test_value, hypothesis));
    } else {
      put(format("<ObservationClass>\n<Name>%s</Name>\n<count>%d</count>\n<bias_prior>%lf</bias_prior>\n"
                 "<drift_prior>%lf</drift_prior>\n<bias_post>%lf</bias_post>\n",
                 name.c_str(), g.count, g.sigma0[0], g.sigma0[1], g.sigma[0]));
      put(format("<Test><critical_value>%lf</critical_value>\n<test_value>%lf</test_value>\n\n"
                 "<hypothesis_is>%s</hypothesis_is></Test>",
                 g.f_quantile, g.test_value, hypothesis));
    }
    put("</ObservationClass>\n");
  });
  put("</ObservationClasses>\n");
}

}  // namespace xml

void write_xml_document(std::FILE* out, const std::string& file_name, Run& run, const DerivedFigures& figures,
                        const XmlExport& what) {
  // A temporary writer for one document, choosing the form from the run's attribute option.
  xml::XmlWriter(out, run, figures, what, run.options.xml_attributes).document(file_name);
}

void write_xml_export(Run& run, const DerivedFigures& figures, const XmlExport& what) {
  Stopwatch io;
  const std::string& name = run.options.xml_name;
  OutputFile file(name);
  // The console line comes before the writing, so it appears even if a fatal message then ends the
  // run.
  console("%-25s'%s'...", "\nXMLquavi-Output on", name.c_str());
  write_xml_document(file.stream(), name, run, figures, what);
  file.close();
  // The lap covers formatting as well as writing, all counted as input/output time.
  run.state.io_microseconds += io.lap();
}

}  // namespace quavi
