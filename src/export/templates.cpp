// Template outputs: variables read by a small hand-written scanner that accepts exactly the
// variable and directive forms of templates.h.
#include "export/templates.h"

#include <sys/types.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "base/output_file.h"
#include "base/timer.h"
#include "base/util.h"
#include "engine/run.h"
#include "store/directives.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

namespace {

enum Component { re, ho, hoe, pnr, x, y, z, pc, nx, ny, nz, kComponentCount };
constexpr const char* kComponentNames[kComponentCount] = {"re", "ho", "hoe", "pnr", "x", "y",
                                                         "z",  "pc", "nx",  "ny",  "nz"};
constexpr const char* kDefaultFormats[kComponentCount] = {"%.6lf", "%.6lf", "%.6lf",   "%s",    "%.6lf", "%.6lf",
                                                         "%.6lf", "\"%s\"", "%.9lf", "%.9lf", "%.9lf"};
constexpr const char* kKindLetters = "PKHSATCacpz";
// The longest point name the input file admits.
constexpr std::size_t kLongestPointName = 32;
// Width and precision of a print format: the value text stays within a line one can read.
constexpr long kLongestFormatNumber = 63;

bool is_text_component(int c) { return c == pnr || c == pc; }

int component_index(std::string_view name) {
  for (int c = 0; c < kComponentCount; ++c)
    if (name == kComponentNames[c]) return c;
  return -1;
}

bool opening(char c) { return c == '(' || c == '['; }
bool closing(char c) { return c == ')' || c == ']'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A parsed variable: where it ends in the line and what it names.
struct Variable {
  std::size_t end = 0;  // one past its closing bracket
  int sign = 1;
  char kind = 0;
  std::string name;
  int component = -1;
};

// Parses a variable starting at line[at] == '$'; false when the text is not one.
bool parse_variable(std::string_view line, std::size_t at, Variable& v) {
  std::size_t k = at + 1;
  auto has = [&](std::size_t i) { return i < line.size(); };
  if (!has(k) || !opening(line[k])) return false;
  ++k;
  if (has(k) && line[k] == '-') {
    v.sign = -1;
    ++k;
  }
  if (!has(k) || std::strchr(kKindLetters, line[k]) == nullptr || line[k] == '\0') return false;
  v.kind = line[k++];
  if (!has(k) || !opening(line[k])) return false;
  ++k;
  const std::size_t name_start = k;
  while (has(k) && name_char(line[k])) ++k;
  if (k == name_start || !has(k) || !closing(line[k])) return false;
  v.name = std::string(line.substr(name_start, k - name_start));
  ++k;
  if (!has(k) || line[k] != '.') return false;
  ++k;
  const std::size_t component_start = k;
  while (has(k) && std::islower(static_cast<unsigned char>(line[k]))) ++k;
  v.component = component_index(line.substr(component_start, k - component_start));
  if (v.component < 0 || !has(k) || !closing(line[k])) return false;
  v.end = k + 1;
  return true;
}

// A format directive found in a line: its component and format text.
struct Directive {
  int component = -1;
  std::string format;
};

// Finds ".Format(<component>)<blanks>=%<digits and .>(lf|s)" anywhere in the line.
bool find_directive(std::string_view line, Directive& d) {
  for (std::size_t at = line.find(".Format("); at != std::string_view::npos; at = line.find(".Format(", at + 1)) {
    std::size_t k = at + 8;
    const std::size_t start = k;
    while (k < line.size() && std::islower(static_cast<unsigned char>(line[k]))) ++k;
    const int component = component_index(line.substr(start, k - start));
    if (component < 0 || k >= line.size() || line[k] != ')') continue;
    ++k;
    while (k < line.size() && line[k] == ' ') ++k;
    if (k >= line.size() || line[k] != '=') continue;
    ++k;
    if (k >= line.size() || line[k] != '%') continue;
    const std::size_t format_start = k++;
    while (k < line.size() && (std::isdigit(static_cast<unsigned char>(line[k])) || line[k] == '.')) ++k;
    std::size_t length = 0;
    if (line.substr(k, 2) == "lf")
      length = 2;
    else if (line.substr(k, 1) == "s")
      length = 1;
    else
      continue;
    d.component = component;
    d.format = std::string(line.substr(format_start, k + length - format_start));
    return true;
  }
  return false;
}

// Whether a directive's format is one printf reads as intended: "%", an optional width, an
// optional "." with a precision, then "lf" or "s", numbers at most kLongestFormatNumber, and
// of the kind its component prints (a text for pnr and pc, a number otherwise).
bool format_fits(const Directive& d) {
  const std::string& f = d.format;
  const bool text = f.back() == 's';
  if (text != is_text_component(d.component)) return false;
  const std::string_view body(f.data() + 1, f.size() - 1 - (text ? 1 : 2));
  const std::size_t dot = body.find('.');
  if (dot != std::string_view::npos && body.find('.', dot + 1) != std::string_view::npos) return false;
  auto small = [](std::string_view digits) {
    if (digits.size() > 3) return false;
    long value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value <= kLongestFormatNumber;
  };
  return small(body.substr(0, dot)) && (dot == std::string_view::npos || small(body.substr(dot + 1)));
}

// What begins like a variable or a directive, for the message that quotes it.
std::string quoted_piece(std::string_view line, std::size_t at) {
  std::size_t end = at + 1;
  while (end < line.size() && end - at < 40 && line[end] != ' ' && line[end] != '\n' && line[end] != '$') ++end;
  return std::string(line.substr(at, end - at));
}

class TemplateFiller {
 public:
  TemplateFiller(std::FILE* out, const TemplateOutput& definition, NetworkTables& tables,
                 const SceneSettings& scene)
      : out_(out), definition_(definition), t_(tables) {
    if (definition.kind == template_VRML)
      for (int k = 0; k < 3; ++k) scale_[k] = scene.scale[k];
    for (int c = 0; c < kComponentCount; ++c) formats_[c] = kDefaultFormats[c];
  }

  void line(std::string_view text, long number) {
    line_number_ = number;
    Directive d;
    if (find_directive(text, d)) {
      if (format_fits(d))
        formats_[d.component] = d.format;
      else
        warning(213, name(), line_number_, d.format.c_str(), kComponentNames[d.component]);
      return;
    }
    if (text.find(".Format") != std::string_view::npos)
      warning(211, name(), line_number_, quoted_piece(text, text.find(".Format")).c_str());
    std::size_t copied = 0;
    for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
      Variable v;
      if (!parse_variable(text, at, v)) {
        if (at + 1 < text.size() && opening(text[at + 1])) warning(211, name(), line_number_, quoted_piece(text, at).c_str());
        continue;
      }
      put(text.substr(copied, at - copied));
      std::string value;
      if (evaluate(v, std::string(text.substr(at, v.end - at)), value)) put(value);
      copied = v.end;
      at = v.end - 1;
    }
    put(text.substr(copied));
  }

 private:
  const char* name() const { return definition_.template_name.c_str(); }
  void put(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out_) != text.size()) check_written(out_, -1);
  }

  // The record of the variable's point in its kind's table; warning 210 and fatal 17 when
  // there is none.
  template <class Record>
  Record point_record(KeyedTable<Record>& table, const Variable& v, const std::string& text) {
    // A name longer than the loader admits names no point; it is not entered in the name
    // table, whose id records keep only that many characters.
    const int id = v.name.size() <= kLongestPointName ? intern_point_name(t_, v.name.c_str()) : -1;
    if (id == -1 || !table_find(table, id)) {
      warning(210, name(), line_number_, text.c_str(), table.name.c_str());
      fatal(17, id, table.name.c_str());
    }
    return table.record;
  }

  // The value printed with the component's format, whole whatever its length (a huge
  // coordinate in a wide format runs to hundreds of digits).
  template <class Value>
  std::string printed(int component, Value value) const {
    const char* format = formats_[component].c_str();
    const int length = std::snprintf(nullptr, 0, format, value);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value);
    out.pop_back();
    return out;
  }
  std::string number(int component, double x) const { return printed(component, x); }
  std::string words(int component, const std::string& s) const { return printed(component, s.c_str()); }

  bool evaluate(const Variable& v, const std::string& text, std::string& value) {
    const int c = v.component;
    const double sign = v.sign;
    auto code = [&](int id) { return words(pc, point_code_text(t_, id)); };
    bool done = false;
    if (v.kind == 'P' && (c == re || c == ho || c == pnr || c == pc)) {
      const PointRecord p = point_record(t_.PUNKT, v, text);
      value = c == re ? number(c, sign * scale_[1] * p.east)
            : c == ho ? number(c, sign * scale_[0] * p.north)
            : c == pnr ? words(c, v.name) : code(p.code);
      done = true;
    } else if (v.kind == 'H' && (c == hoe || c == pnr || c == pc)) {
      const HeightRecord h = point_record(t_.HOEHEN, v, text);
      value = c == hoe ? number(c, sign * scale_[2] * h.height) : c == pnr ? words(c, v.name) : code(h.code);
      done = true;
    } else if (v.kind == 'K' && (c == x || c == y || c == z || c == pnr || c == pc)) {
      const Point3dRecord p = point_record(t_.PKTXY, v, text);
      value = c == x ? number(c, sign * scale_[0] * p.x)
            : c == y ? number(c, sign * scale_[1] * p.y)
            : c == z ? number(c, sign * scale_[2] * p.z)
            : c == pnr ? words(c, v.name) : code(p.code);
      done = true;
    }
    if (!done) warning(212, name(), line_number_, text.c_str());
    return done;
  }

  std::FILE* out_;
  const TemplateOutput& definition_;
  NetworkTables& t_;
  double scale_[3] = {1.0, 1.0, 1.0};
  std::string formats_[kComponentCount];
  long line_number_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// getline's buffer, freed however the reading ends: a fatal message from a line leaves the
// loop by an exception.
struct LineBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { std::free(data); }
};

}  // namespace

void fill_template(std::FILE* out, const TemplateOutput& definition, NetworkTables& tables,
                   const SceneSettings& scene) {
  std::unique_ptr<std::FILE, FileCloser> in(open_checked(definition.template_name, "r"));
  TemplateFiller filler(out, definition, tables, scene);
  // Lines of any length, and bytes such as NUL, are taken as they are.
  LineBuffer buffer;
  long number = 0;
  for (ssize_t length; (length = ::getline(&buffer.data, &buffer.capacity, in.get())) > 0;)
    filler.line(std::string_view(buffer.data, static_cast<std::size_t>(length)), ++number);
  // A template that opens but cannot be read (a folder, a failing disk) would give an output
  // that looks complete.
  if (std::ferror(in.get())) fatal(28, definition.template_name.c_str(), std::strerror(errno));
}

void write_template_outputs(Run& run) {
  for (const TemplateOutput& definition : run.directives.templates) {
    Stopwatch io;
    // A run that ends inside (missing template, unknown point) leaves no part of the output.
    OutputFile file(definition.output_name);
    fill_template(file.stream(), definition, run.tables, run.scene);
    file.close();
    run.state.io_microseconds += io.lap();
  }
}

}  // namespace quavi
