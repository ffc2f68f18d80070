// The run's temporary table files: one folder per run inside the temporary directory, a
// registry of the files in it, and their removal at the end of the run, on a fatal message and
// on SIGINT, SIGTERM or SIGHUP.
//
// Several runs may share one temporary directory at the same time, so no run may use fixed
// file names there: each run makes its own folder "quavi-<pid>-XXXXXX" (mkdtemp) the first
// time a table file is needed, and removes it when its last registered file is removed.
//
// The registry keeps the paths in fixed buffers, so that the signal handler can unlink them
// with nothing but async-signal-safe calls (unlink, rmdir, signal, raise).
#pragma once

#include <string>

namespace quavi {

// Path of table file `file_name` in the run's folder, making the folder on first use. A folder
// that cannot be made ends the run with fatal 180 naming the directory and the system's reason;
// no input line is cited, as the cause is the directory, not the input.
std::string run_temp_path(const std::string& file_name);

// The directory in which the run's folder is made (the driver reads it from $TMP or $TEMP);
// empty means /tmp.
void set_temp_base_directory(const std::string& directory);

// The registry: a registered file is unlinked by the signal handler and by
// remove_run_temp_files. `unregister_temp_file` removes the file and, when it was the last one,
// the run's folder. Paths longer than the registry's buffers are kept out of it (they are
// still removed by the table layer at close).
void register_temp_file(const std::string& path);
void unregister_temp_file(const std::string& path);

// Removes every registered file and the run's folder; the end of every run calls it.
void remove_run_temp_files();

// The folder of the current run, empty while none exists (for tests and messages).
std::string run_temp_folder();

// Installs the handler for SIGINT, SIGTERM and SIGHUP: it removes the registered files and the
// folder, restores the default action and raises the signal again, so that the process ends
// as the signal asks and its parent sees why.
void install_temp_cleanup_handlers();

// Ends the run with fatal `number` for table file `path` and the reason `error` (an errno
// value; 0 = a short read or write without one). Cites no input line: the line being read has
// nothing to do with a full or vanished temporary directory.
[[noreturn]] void temp_file_fatal(int number, const std::string& path, int error);

}  // namespace quavi
