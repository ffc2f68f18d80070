// The message printers: numbered fatal messages, warnings and log lines, the unnumbered
// errors, console prints, the progress bar, the log file and the running of user commands.
//
// Destinations: the console is standard error; the error file starts as standard error and is
// replaced by the file the driver creates; the log stream starts as standard output and is
// replaced by the log file of option -o. A line is echoed to the console only when its own
// stream is not standard error and the run is not quiet.
//
// A fatal message ends the run from any depth by throwing `RunEnd`, which only the entry
// catches; the exit code is the message number (1 for unnumbered errors). Files already written
// stay as they are.
#pragma once

#include <cstdio>
#include <string>

namespace quavi {

// Thrown by the fatal printers; caught only by the entry, which returns `exit_code`.
struct RunEnd {
  int exit_code;
};

// Numbered fatal message `number` formatted with the table's text and the arguments.
[[noreturn]] void fatal(int number, ...);
// Numbered warning; counts in `warning_count()`.
void warning(int number, ...);
// Numbered log line to the log stream. The approximate values and the simulation will write
// their determinations through it.
void log_message(int number, ...);
// Error without a number: to the error file and, unless quiet, the console; then ends the run
// with exit code 1.
[[noreturn]] void error_unnumbered(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// Prints an unnumbered error as `error_unnumbered` does without ending the run; the entry uses
// it for failures that surface as C++ exceptions.
void print_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf to the console unless quiet.
void console(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the numbered fatal message without ending the run. The entry uses it for failures
// that surface as C++ exceptions (memory exhaustion) rather than through `fatal`.
void print_fatal(int number, ...);

// The input line that messages cite; -1 = none.
void set_current_line(long line);
long current_line();

long warning_count();

// Quiet flag and verbosity mode of option -v (mode 1 = full error file and log).
void set_quiet(bool quiet);
void set_verbosity(int mode);
bool quiet();
int verbosity();

// Streams. `set_error_stream(nullptr)` and `set_log_stream(nullptr)` return to stderr / stdout.
void set_error_stream(std::FILE* stream);
std::FILE* error_stream();
void set_log_stream(std::FILE* stream);
// The console stream (standard error); tests may point it elsewhere.
void set_console_stream(std::FILE* stream);

// Opens the log file of option -o; "can't open file '%s' (<reason>)" (exit 1) when it cannot
// be created.
void open_log_file(const std::string& name);
// Closes the log file unless the log stream is standard output.
void close_log_file();

// The printers go on when a line does not reach the error file or the log, so that a
// diagnostic never hides the run's own failure. At the end of a complete run the driver calls
// this: it flushes both (the log may be standard output) and ends the run with fatal 175,
// naming the first that lost a line, so that no run reports success over a lost record.
// The error file is named `error_file_name`, as it was created.
void check_message_files(const std::string& error_file_name);

// Closes the error file and the log file (if they are files) and returns to the start state:
// no current line, no warnings counted, not quiet, verbosity 1. Called at the start and end of
// every run so that several runs in one process (tests) do not see each other's state.
void reset_messages();

// Hands `command_line` to the system's command processor and waits; a processor that cannot be
// started ends the run with "Ausführung von '%s' gescheitert." (exit 1).
// The driver will run the ".Command" blocks of the input through it after the outputs.
void run_command(const std::string& command_line);

// Console progress bar of 40 characters for `steps` steps.
void progress_start(long steps);
void progress_step();

}  // namespace quavi
