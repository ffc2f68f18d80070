// The option scanner. It behaves like a classic getopt with these particulars: a value is
// only ever the rest of the same argument (-i5,3), never the next argument; non-options are
// skipped; flags cluster (-gSD); "--" ends the scan; an unknown letter gives warning 31 and
// the scan goes on; a value that does not convert leaves the default unchanged.
#include "app/option_scan.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/output_file.h"

namespace quavi {

namespace {

// Letters followed by ':' take a value.
constexpr const char* kOptionLetters = "3:8a:bB:c:C:d:De:f:gi:I:kl:n:o:O:p:P:RrSst:T:V:v:X:yY:";

constexpr const char* kProgramName = " Quavi ";
constexpr const char* kVersion = "1.9.37 (08.05.2013)";
constexpr const char* kBuildTag = "linux-x86_64";
constexpr const char* kMakerLine = "Ausgleichung geod. Netze";

// The conversions of formatted scanning: on failure the target keeps its value.
void scan_double(const std::string& text, double& target) {
  double value;
  if (std::sscanf(text.c_str(), "%lf", &value) == 1) target = value;
}

void scan_int(const std::string& text, int& target) {
  int value;
  if (std::sscanf(text.c_str(), "%d", &value) == 1) target = value;
}

// Sizes and counts the run cannot meet (a record cache larger than memory, an iteration count
// no adjustment needs) end the run with message 184 before anything is allocated; the text
// names the range. A value that does not convert leaves the default.
struct SizeRange {
  long long low;
  long long high;
  const char* meaning;
};
constexpr SizeRange kCacheRange{1, 100000, "1 bis 100000 Datens\xE4tze je Tabellendatei"};
constexpr SizeRange kMemoryLimitRange{0, 100000000, "0 bis 100000000 Zeilen"};
constexpr SizeRange kIterationRange{1, 10000, "1 bis 10000 Iterationen"};

void scan_size(char letter, const std::string& text, const SizeRange& range, int& target) {
  long long value;
  if (std::sscanf(text.c_str(), "%lld", &value) != 1) return;
  if (value < range.low || value > range.high) fatal(184, text.c_str(), letter, range.meaning);
  target = static_cast<int>(value);
}

// "%s": the first word of the text.
void scan_word(const std::string& text, std::string& target) {
  std::size_t begin = text.find_first_not_of(" \t\n\v\f\r");
  if (begin == std::string::npos) return;
  std::size_t end = text.find_first_of(" \t\n\v\f\r", begin);
  target = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A bound or size whose sign means nothing is kept as its magnitude.
void scan_magnitude(const std::string& text, double& target) {
  scan_double(text, target);
  target = std::fabs(target);
}

// The k-th item of a comma list, empty when the list is shorter: a missing item and an empty
// one ("-i5,,3") both leave their target as it is, since an empty text does not convert.
const std::string& item(const std::vector<std::string>& items, std::size_t k) {
  static const std::string kNone;
  return k < items.size() ? items[k] : kNone;
}

bool has_letter(const char* value, char letter) { return value && std::strchr(value, letter); }

int letter_kind(char letter);

// The value of a letter that cannot go without one: fatal 7 when the argument ends at it.
std::string required(char letter, const char* value) {
  if (!value) fatal(7, letter);
  return value;
}

void apply_data_snooping(RunOptions& o, const std::vector<std::string>& items) {
  std::size_t next = 0;
  if (item(items, 0) == "g") {
    o.group_outliers = true;
    next = 1;
  }
  // One triple of bound, rounds and outliers per round; further items are ignored.
  scan_magnitude(item(items, next), o.snooping_bound);
  scan_int(item(items, next + 1), o.snooping_max_rounds);
  scan_int(item(items, next + 2), o.snooping_per_round);
}

void apply_output(RunOptions& o, const RunIdentity& id, const char* value) {
  if (!value) {
    o.output_name = id.input_name + ".erg";
    return;
  }
  std::vector<std::string> items = comma_list(value);
  o.output_name = items[0];
  if (items.size() > 1) {
    o.second_report = true;
    if (!items[1].empty()) o.second_report_name = items[1];
    o.second_report_asked = !items[1].empty() || items.size() == 2;
  }
  if (items.size() > 2) {
    o.log_name = items[2];
    // Opening the log empties it: the input must be safe before.
    refuse_replacing_input(o.log_name);
    open_log_file(o.log_name);
  }
}

void apply_option(RunOptions& o, const RunIdentity& id, char letter, const char* value) {
  const std::string text = value ? value : "";
  std::vector<std::string> items = comma_list(value);
  if (letter_kind(letter) != 0 && o.given.find(letter) == std::string::npos) o.given += letter;
  switch (letter) {
    case '3':
      o.scene = true;
      if (value) scan_word(text, o.scene_name);
      break;
    case '8': o.linf = true; break;
    case 'a':
      o.adjust = true;
      if (value) scan_double(text, o.step_factor);
      if (items.size() > 1) {
        if (items[1] == "ldl") o.solve_ldl = true;
        if (items[1] == "cg") o.solve_cg = true;
      }
      break;
    case 'b': o.matrix_storage = 2; break;
    case 'B':
    case 'O':
    case 'y': break;  // accepted so that scripts written for earlier versions still run; no effect
    case 'c': scan_size(letter, required(letter, value), kCacheRange, o.cache_size); break;
    case 'C': scan_size(letter, required(letter, value), kMemoryLimitRange, o.memory_limit); break;
    case 'd':
      o.snooping = true;
      apply_data_snooping(o, items);
      break;
    case 'D': o.debug = true; break;
    case 'e':
      scan_double(required(letter, value), o.eps);
      o.eps_given = true;
      break;
    case 'f':
      o.free_network = true;
      o.partial_trace = has_letter(value, 't');
      o.total_trace = has_letter(value, 'g');
      o.free_R = has_letter(value, 'R');
      o.free_M = has_letter(value, 'M');
      break;
    case 'g': o.group_outliers = true; break;
    case 'i':
      o.iterate = true;
      for (std::size_t k = 0; k < 4; ++k)
        scan_size(letter, item(items, k), kIterationRange, o.iterations[k].max_iterations);
      break;
    case 'I':
      o.bounds_given = true;
      for (std::size_t k = 0; k < 4; ++k) scan_double(item(items, k), o.iterations[k].bound);
      break;
    case 'k': o.k = true; break;
    case 'l':
      o.l1 = true;
      if (item(items, 0) == "g") {
        o.group_outliers = true;
        if (items.size() == 2) scan_double(items[1], o.l1_bound);
      } else if (value) {
        scan_double(text, o.l1_bound);
      }
      break;
    case 'n':
      o.approximate = true;
      o.prefer_traverses = has_letter(value, 'y');
      o.no_traverses = has_letter(value, 'Y');
      o.approx_p = has_letter(value, 'p');
      break;
    case 'o':
      o.output = true;
      apply_output(o, id, value);
      break;
    case 'p':
      o.plot = true;
      o.plot_name = value ? text : id.input_name + ".ps";
      break;
    case 'P':
      if (value) {
        int format = match_alternatives(kPlotFormats, kPlotFormatCount, value);
        if (format <= 0) fatal(66, value);
        o.plot_format = format;
      }
      break;
    case 'R': o.plot_R = true; break;
    case 'r': o.r = true; break;
    case 'S': o.final_check = true; break;
    case 's': o.simulate = true; break;
    case 't':
      for (const std::string& item : items) {
        if (item == "t") o.scene_triangulated = true;
        if (item == "b") {
          o.scene_no_background = true;
          o.scene_white_background = false;
        }
        if (item == "w") {
          o.scene_white_background = true;
          o.scene_no_background = false;
        }
        if (item == "m") o.scene_minmax_planes = true;
      }
      break;
    case 'T':
      scan_double(required(letter, value), o.ttest_percent);
      o.ttest_given = true;
      break;
    case 'V':
      o.variance_components = true;
      if (value) scan_double(text, o.ftest_percent);
      break;
    case 'v':
      o.quiet = true;
      if (value) scan_int(text, o.verbosity);
      // Modes other than 0 and 1 hand every line to a hosting application; run from the command
      // line such a mode would swallow even the fatal messages, so it is refused.
      if (o.verbosity != 0 && o.verbosity != 1) fatal(7, letter);
      set_quiet(true);
      set_verbosity(o.verbosity);
      break;
    case 'X':
      o.xml = true;
      if (!item(items, 0).empty()) o.xml_name = items[0];
      if (!item(items, 1).empty()) o.xsl_name = items[1];
      if (item(items, 2)[0] == 'a') o.xml_attributes = true;  // [0] of an empty item is its '\0'
      if (item(items, 2)[0] == 'e') o.xml_attributes = false;
      break;
    case 'Y':
      // Left alone unless given: the way through percent need not give back the same double.
      if (!item(items, 0).empty()) {
        double percent = o.symbol_size * 100.0;
        scan_double(items[0], percent);
        o.symbol_size = percent / 100.0;
      }
      scan_magnitude(item(items, 1), o.scene_symbol_size);
      scan_magnitude(item(items, 2), o.scene_residual_factor);
      break;
    default: warning(31, letter); break;
  }
}

// Letter lookup in the option string: 0 = unknown, 1 = flag, 2 = takes a value.
int letter_kind(char letter) {
  if (letter == ':' || letter == '\0') return 0;
  const char* at = std::strchr(kOptionLetters, letter);
  if (!at) return 0;
  return at[1] == ':' ? 2 : 1;
}

void clear_screen() {
  if (isatty(fileno(stderr))) console("\033[H\033[2J");
}

}  // namespace

std::vector<std::string> comma_list(const char* argument) {
  std::vector<std::string> items;
  if (!argument) return items;
  const char* start = argument;
  for (const char* c = argument;; ++c) {
    if (*c == ',' || *c == '\0') {
      items.emplace_back(start, static_cast<std::size_t>(c - start));
      if (*c == '\0') break;
      start = c + 1;
    }
  }
  return items;
}

int match_alternatives(const char* const* table, int entries, const char* argument) {
  for (int index = 0; index < entries; ++index) {
    const char* alternative = table[index];
    while (true) {
      std::size_t length = std::strcspn(alternative, "|");
      if (length > 0 && std::strncmp(alternative, argument, length) == 0) return index;
      if (alternative[length] == '\0') break;
      alternative += length + 1;
    }
  }
  return -1;
}

std::string make_run_header(std::time_t start_time, int argc, char** argv) {
  char when[64];
  std::tm local{};
  localtime_r(&start_time, &local);
  std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &local);
  std::string header = "\n;\n; [";
  header += when;
  header += "] ";
  for (int k = 0; k < argc; ++k) {
    header += argv[k];
    header += ' ';
  }
  header += "\n;";
  return header;
}

std::string banner() {
  char text[160];
  std::snprintf(text, sizeof text, "%s%18s %12s %-26s ", kProgramName, kVersion, kBuildTag, kMakerLine);
  return text;
}

bool scan_options(int argc, char** argv, std::time_t start_time, RunOptions& o, RunIdentity& id) {
  id.input_name = "TMP.MKA";
  if (argc <= 1) return false;
  if (argv[1][0] != '-') id.input_name = argv[1];
  set_protected_input(id.input_name);
  id.run_header = make_run_header(start_time, argc, argv);

  for (int k = 1; k < argc; ++k) {
    const char* argument = argv[k];
    if (argument[0] != '-') continue;
    if (std::strcmp(argument, "--") == 0) break;
    if (argument[1] == '\0') {  // a lone "-" is a blank letter
      apply_option(o, id, ' ', nullptr);
      continue;
    }
    for (const char* at = argument + 1; *at; ++at) {
      char letter = *at;
      int kind = letter_kind(letter);
      if (kind == 2) {
        apply_option(o, id, letter, at[1] ? at + 1 : nullptr);
        break;
      }
      if (kind == 1)
        apply_option(o, id, letter, nullptr);
      else
        warning(31, letter);
    }
  }

  o.ftest_alpha = o.ftest_percent / 100.0;
  o.ttest_alpha = o.ttest_percent / 100.0;

  id.run_line = ";" + banner() + " " + id.run_header;
  id.program = std::string("Quavi ") + kVersion;
  id.maker_line = kMakerLine;
  if (!o.quiet && o.verbosity == 1) clear_screen();
  warning(73, banner().c_str());
  warning(73, id.run_header.c_str());
  return true;
}

}  // namespace quavi
