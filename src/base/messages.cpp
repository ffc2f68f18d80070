// The message printers. Line formats are fixed by the program's interface: "E%04d : %s" for
// fatal messages, "W%04d %s: %s." for warnings and ";%04d: %s." for log lines, with the
// current input line cited while one is current.
#include "base/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/message_table.h"
#include "base/output_file.h"

namespace quavi {

namespace {

// Lengths beyond which a warning's text and line tag, a log text and an unnumbered error's
// text are cut; the printers never write past them.
constexpr std::size_t kWarningTextLimit = 1023;
constexpr std::size_t kLogTextLimit = 255;
constexpr std::size_t kErrorTextLimit = 83;

struct MessageState {
  std::FILE* error_file = nullptr;  // nullptr = standard error
  std::FILE* log = nullptr;         // nullptr = standard output
  std::string log_name;             // of the log file; empty while the log is standard output
  std::FILE* console = nullptr;     // nullptr = standard error
  long line = -1;
  long warnings = 0;
  bool quiet = false;
  int verbosity = 1;
  float progress_step = 1.0f;
  float progress_position = 0.0f;
};

MessageState state;

std::FILE* err() { return state.error_file ? state.error_file : stderr; }
std::FILE* logs() { return state.log ? state.log : stdout; }
std::FILE* con() { return state.console ? state.console : stderr; }

// Only modes 0 and 1 write to the error file; other modes belong to a hosting application
// that this program does not have.
bool writes_error_file() { return state.verbosity == 0 || state.verbosity == 1; }

bool echoes_to_console(std::FILE* stream) { return stream != stderr && !state.quiet; }

std::string vformat(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string cut(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

const char* text_of(int number) {
  if (number < 0 || number >= kMessageCount) return "%s";
  return message_entry(number).text;
}

// A fatal message's "emit": the console, and in mode 1 the error file with a line end.
void emit(const std::string& text) {
  if (echoes_to_console(err())) std::fputs(text.c_str(), con());
  if (state.verbosity == 1) {
    std::fputs(text.c_str(), err());
    std::fputc('\n', err());
  }
}

void vprint_fatal(int number, std::va_list args) {
  std::string text = vformat(text_of(number), args);
  char head[32];
  std::snprintf(head, sizeof head, "E%04d : ", number);
  if (writes_error_file()) {
    std::fputs(head, err());
    std::fputs(text.c_str(), err());
  }
  if (echoes_to_console(err())) std::fprintf(con(), "\n%s%s", head, text.c_str());
  if (number != 0 && state.line != -1) {
    char where[48];
    std::snprintf(where, sizeof where, " in Zeile %4ld ", state.line);
    emit(where);
  }
  emit(".  ");
  std::fflush(err());
  std::fflush(con());
}

}  // namespace

void print_fatal(int number, ...) {
  std::va_list args;
  va_start(args, number);
  vprint_fatal(number, args);
  va_end(args);
}

void fatal(int number, ...) {
  std::va_list args;
  va_start(args, number);
  vprint_fatal(number, args);
  va_end(args);
  throw RunEnd{number};
}

void warning(int number, ...) {
  std::va_list args;
  va_start(args, number);
  std::string text = cut(vformat(text_of(number), args), kWarningTextLimit);
  va_end(args);
  char tag[32] = "";
  if (state.line != -1) std::snprintf(tag, sizeof tag, "[%4ld]", state.line);
  if (echoes_to_console(err())) std::fprintf(con(), "\nW%04d %s: %s.  ", number, tag, text.c_str());
  if (state.verbosity == 1) std::fprintf(err(), "W%04d %s: %s.\n", number, tag, text.c_str());
  ++state.warnings;
}

void log_message(int number, ...) {
  std::va_list args;
  va_start(args, number);
  std::string text = cut(vformat(text_of(number), args), kLogTextLimit);
  va_end(args);
  if (echoes_to_console(logs())) std::fprintf(con(), "\n;%04d: %s.  ", number, text.c_str());
  if (state.verbosity == 1) std::fprintf(logs(), ";%04d: %s.\n", number, text.c_str());
}

namespace {

// The unnumbered error's lines: "\nError: text" (or "\nError in Zeile n: text") to the error
// file and, so that no run ends in silence, the same to the console unless quiet.
void print_error_text(const std::string& text) {
  char where[48] = ": ";
  if (state.line != -1) std::snprintf(where, sizeof where, " in Zeile %-4ld: ", state.line);
  if (writes_error_file()) {
    std::fprintf(err(), "\nError%s%s", where, text.c_str());
    std::fflush(err());
  }
  if (echoes_to_console(err())) {
    std::fprintf(con(), "\nError%s%s\n", where, text.c_str());
    std::fflush(con());
  }
}

}  // namespace

void print_error(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = cut(vformat(format, args), kErrorTextLimit);
  va_end(args);
  print_error_text(text);
}

void error_unnumbered(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = cut(vformat(format, args), kErrorTextLimit);
  va_end(args);
  print_error_text(text);
  throw RunEnd{1};
}

void console(const char* format, ...) {
  if (state.quiet) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(con(), format, args);
  va_end(args);
}

void set_current_line(long line) { state.line = line; }
long current_line() { return state.line; }
long warning_count() { return state.warnings; }

void set_quiet(bool quiet) { state.quiet = quiet; }
void set_verbosity(int mode) { state.verbosity = mode; }
bool quiet() { return state.quiet; }
int verbosity() { return state.verbosity; }

void set_error_stream(std::FILE* stream) { state.error_file = stream; }
std::FILE* error_stream() { return err(); }
void set_log_stream(std::FILE* stream) { state.log = stream; }
void set_console_stream(std::FILE* stream) { state.console = stream; }

void open_log_file(const std::string& name) {
  // The file is probed for reading first; the probe's result is not used and changes nothing:
  // the log is opened for writing (and so emptied) either way.
  if (std::FILE* probe = std::fopen(name.c_str(), "r")) std::fclose(probe);
  std::FILE* file = std::fopen(name.c_str(), "w");
  if (!file) error_unnumbered("can't open file '%s' (%s)", name.c_str(), std::strerror(errno));
  close_log_file();
  state.log = file;
  state.log_name = name;
}

void close_log_file() {
  if (state.log && state.log != stdout) std::fclose(state.log);
  state.log = nullptr;
  state.log_name.clear();
}

void check_message_files(const std::string& error_file_name) {
  // Both stay open until the run is released, so a flush finds every line that did not get
  // through, the failed bytes being still in the buffer.
  if (int error = flush_failure(err())) fatal(175, error_file_name.c_str(), std::strerror(error));
  if (int error = flush_failure(logs()))
    fatal(175, state.log ? state.log_name.c_str() : "Standardausgabe", std::strerror(error));
}

void reset_messages() {
  close_log_file();
  if (state.error_file && state.error_file != stderr) std::fclose(state.error_file);
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* console_stream = state.console;
  state = MessageState{};
  state.console = console_stream;
}

void run_command(const std::string& command_line) {
  std::fflush(nullptr);
  int result = std::system(command_line.c_str());
  if (result == -1) {
    std::perror(nullptr);
    error_unnumbered("Ausf\xFChrung von '%s' gescheitert.", command_line.c_str());
  }
}

void progress_start(long steps) {
  constexpr long kWidth = 40;
  long shown = steps < kWidth ? steps : kWidth;
  state.progress_step = steps > kWidth ? static_cast<float>(kWidth) / static_cast<float>(steps) : 1.0f;
  state.progress_position = 0.0f;
  for (long i = 0; i < shown; ++i) console(".");
  for (long i = 0; i < shown; ++i) console("\b");
}

void progress_step() {
  state.progress_position += state.progress_step;
  while (state.progress_position >= 1.0f) {
    console("#");
    state.progress_position -= 1.0f;
  }
}

}  // namespace quavi
