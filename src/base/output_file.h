// An output file that is either whole under its name or not there at all, and whose every
// failure ends the run with a numbered message naming the file and the system's reason.
//
// A regular file is written under a temporary name in its own folder ("<name>.<pid>.tmp", so
// that a user who finds one after a killed run sees which output it was and that it is not one)
// and renamed onto its name only when every byte is written and the file is closed. Until then
// an earlier file of the same name stays as it was. The temporary file is created exclusively, never
// through a symbolic link or onto a file already there (another name "<name>.<pid>.<n>.tmp" is
// taken then), with the mode the umask gives; it takes the replaced file's mode only when that
// is the user's own regular file. A fatal message or an exception removes the
// temporary file, as the destructor runs while the run unwinds.
//
// Devices, pipes and other files that are not regular (/dev/stdout, /dev/full, a FIFO) cannot
// be replaced by a rename: they are written directly, with the same checks. Appending (the
// debug dumps that collect several solutions in one file) writes directly too: such a file
// grows by design and is never whole before the run ends.
//
// Failures, each ending the run (RunEnd):
//   28  the file (or its temporary file) cannot be created: "'<name>' <reason>";
//   175 a write, the flush or the close failed: the data did not reach the file;
//   176 the complete temporary file cannot be renamed onto the name;
//   233 the output is the run's input file (set_protected_input).
//
// An output whose name the program makes up (a residual file, a scene layer, a matrix dump in
// the working folder) is opened as Naming::fixed: whatever is found under that name was not
// put there for this run, so a symbolic link there is never followed into another file, and
// a link, a pipe or a device under such a name ends the run with 28 and the reason.
#pragma once

#include <cstdio>
#include <string>

namespace quavi {

class OutputFile {
 public:
  enum class Mode { replace, append };
  // chosen: a name the user gave; a link there is written through, the link staying a link.
  // fixed: a name the program makes up; only a regular file (or none) may be there.
  enum class Naming { chosen, fixed };

  // Creates the output `name` (fatal 28 with the reason when it cannot).
  explicit OutputFile(std::string name, Mode mode = Mode::replace, Naming naming = Naming::chosen);
  // Without close(): closes and removes the temporary file; the name is left untouched.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The stream to write to; valid until close(). Writers check their writes with
  // `check_written` or leave it to close(), which finds any earlier failure.
  std::FILE* stream() const { return stream_; }
  const std::string& name() const { return name_; }
  // The file being written: the temporary name, or the name itself when written directly.
  const std::string& written_name() const { return written_name_; }

  // Flushes and closes the stream and puts the file under its name. Fatal 175 when any write
  // so far failed or the flush or close fails; fatal 176 when the rename fails.
  void close();

 private:
  std::string name_;
  std::string written_name_;
  std::string target_;  // what the temporary file is renamed onto; empty when written directly
  std::FILE* stream_ = nullptr;
  bool direct_ = false;
};

// A name of the tables (a point, a parameter) made fit to be part of a file name that the
// scene's table of contents also quotes as a URL: ASCII letters, digits, '-', '_' and '.'
// stay, every other byte becomes "_xx" with its two hex digits, so that no name can leave the
// working folder ('/'), break a URL ('%', '#', blanks) or depend on the file system's encoding.
std::string file_name_part(const std::string& latin1);

// Records the file `name` (when it exists) as the run's input, which no output may replace;
// an empty name forgets it.
void set_protected_input(const std::string& name);

// Ends the run with fatal 233 when the output `name` is the input file: the same file found by
// its device and inode, so that another path, a symbolic link or a hard link to it count too.
void refuse_replacing_input(const std::string& name);

// Opens /dev/null onto each of the descriptors 0, 1 and 2 that is closed, so that no file the
// run opens later becomes its standard input, output or error and receives console lines. The
// first thing a process does, before it opens any file.
void make_standard_descriptors_safe();

// Ends the run with fatal 175 when `result`, the return value of a stdio write call on
// `stream` (negative or EOF = failed), says the write failed. The file is named by the
// OutputFile that owns the stream, or as standard output. Call it right after the write, while
// errno still holds the reason.
void check_written(std::FILE* stream, int result);

// Flushes standard output, where the report goes without -o; fatal 175 when the flush or an
// earlier write failed (a full disk behind "> file", a closed pipe).
void check_standard_output();

// Flushes a stream that stays open while the run goes on (the error file, the log); returns 0,
// or the errno of the failed flush (a write that failed earlier counts, its data being still in
// the buffer).
int flush_failure(std::FILE* stream);

}  // namespace quavi
