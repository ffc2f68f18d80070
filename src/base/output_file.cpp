// Output files written under a temporary name and renamed when whole, with every write, flush,
// close and rename checked.
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messages.h"

namespace quavi {

namespace {

// The output files open now, so that a failed write reported by stream alone can name its file.
std::vector<const OutputFile*>& open_files() {
  static std::vector<const OutputFile*> files;
  return files;
}

const char* kStandardOutputName = "Standardausgabe";

// The run's input file, which no output may replace.
struct ProtectedInput {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};
ProtectedInput& protected_input() {
  static ProtectedInput input;
  return input;
}

std::string name_of(std::FILE* stream) {
  if (stream == stdout) return kStandardOutputName;
  for (const OutputFile* file : open_files())
    if (file->stream() == stream) return file->name();
  return "?";
}

// The reason of a failure found by ferror alone: the failing call's errno is gone by then.
int reason_or_io(int error) { return error != 0 ? error : EIO; }

[[noreturn]] void write_failed(const std::string& name, int error) {
  fatal(175, name.c_str(), std::strerror(reason_or_io(error)));
}

// Where a replacing write of `name` goes: the name itself, or the file a symbolic link names,
// so that the link stays a link. Empty when `name` must be written directly: it is not a
// regular file (a device, a pipe) or a link whose target cannot be resolved.
std::string rename_target(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return name;  // a new file
  if (S_ISREG(st.st_mode)) return name;
  if (!S_ISLNK(st.st_mode)) return std::string();
  char resolved[PATH_MAX];
  if (!::realpath(name.c_str(), resolved)) return std::string();
  if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return resolved;
}

// Creates the temporary file for `target` exclusively, never through a link or onto a file
// that is there already (left by a killed run, or planted), with the mode the umask gives:
// "<target>.<pid>.tmp", or "<target>.<pid>.<n>.tmp" when that name is taken. Returns the
// descriptor, or -1 with errno set; `name` is the last name tried.
int create_temporary(const std::string& target, std::string& name) {
  const std::string stem = target + "." + std::to_string(static_cast<long>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + (attempt == 0 ? std::string() : "." + std::to_string(attempt)) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Ends the run with 28 when something other than a regular file is under the made-up output
// name `name`: a link would lead the output into another file, a pipe would stall the run.
// The rename that puts the output under its name replaces a link planted after this check
// without following it.
void refuse_planted(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
  fatal(28, name.c_str(), S_ISLNK(st.st_mode) ? "ist ein symbolischer Link, dem nicht gefolgt wird"
                                              : "ist keine gew\xF6hnliche Datei");
}

}  // namespace

std::string file_name_part(const std::string& latin1) {
  std::string part;
  for (const char ch : latin1) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.';
    if (plain) {
      part += ch;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "_%02x", byte);
      part += hex;
    }
  }
  return part;
}

void set_protected_input(const std::string& name) {
  ProtectedInput& input = protected_input();
  input = ProtectedInput{};
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return;
  input = ProtectedInput{name, st.st_dev, st.st_ino};
}

void refuse_replacing_input(const std::string& name) {
  const ProtectedInput& input = protected_input();
  struct stat st;
  if (input.name.empty() || ::stat(name.c_str(), &st) != 0) return;
  if (st.st_dev == input.device && st.st_ino == input.inode) fatal(233, name.c_str(), input.name.c_str());
}

OutputFile::OutputFile(std::string name, Mode mode, Naming naming) : name_(std::move(name)) {
  refuse_replacing_input(name_);
  if (naming == Naming::fixed) refuse_planted(name_);
  std::string target = mode == Mode::replace ? rename_target(name_) : std::string();
  direct_ = target.empty();
  if (direct_ && naming == Naming::fixed) {
    // Appending: a link planted between the check and the open is still not followed.
    written_name_ = name_;
    const int fd = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) fatal(28, name_.c_str(), std::strerror(errno));
    stream_ = ::fdopen(fd, "a");
    if (!stream_) {
      const int error = errno;
      ::close(fd);
      fatal(28, name_.c_str(), std::strerror(error));
    }
  } else if (direct_) {
    written_name_ = name_;
    stream_ = std::fopen(name_.c_str(), mode == Mode::append ? "a" : "w");
    if (!stream_) fatal(28, name_.c_str(), std::strerror(errno));
  } else {
    // A rename needs only the folder's permission; a file the user made read-only stays
    // protected as it would against writing in place.
    if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT) fatal(28, name_.c_str(), std::strerror(errno));
    const int fd = create_temporary(target, written_name_);
    if (fd < 0) fatal(28, name_.c_str(), std::strerror(errno));
    // A file that is replaced keeps its permissions, as it would when written in place, but
    // only the user's own regular file lends its mode: never a link's or another user's file.
    struct stat old;
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_uid == ::geteuid())
      ::fchmod(fd, old.st_mode & 0777);
    stream_ = ::fdopen(fd, "w");
    if (!stream_) {
      int error = errno;
      ::close(fd);
      ::unlink(written_name_.c_str());
      fatal(28, name_.c_str(), std::strerror(error));
    }
    target_ = std::move(target);
  }
  open_files().push_back(this);
}

OutputFile::~OutputFile() {
  auto& files = open_files();
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
  if (!stream_) return;
  std::fclose(stream_);
  if (!direct_) ::unlink(written_name_.c_str());
}

void OutputFile::close() {
  std::FILE* stream = stream_;
  stream_ = nullptr;
  auto& files = open_files();
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
  // A failed write leaves its bytes in the buffer, so the flush repeats it and errno names
  // the reason.
  errno = 0;
  int error = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream)) error = reason_or_io(errno);
  errno = 0;
  if (std::fclose(stream) != 0 && error == 0) error = reason_or_io(errno);
  if (error != 0) {
    if (!direct_) ::unlink(written_name_.c_str());
    write_failed(name_, error);
  }
  if (direct_) return;
  if (std::rename(written_name_.c_str(), target_.c_str()) != 0) {
    error = errno;
    ::unlink(written_name_.c_str());
    fatal(176, written_name_.c_str(), name_.c_str(), std::strerror(error));
  }
}

void make_standard_descriptors_safe() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free descriptor, which is this one: the lower ones are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void check_written(std::FILE* stream, int result) {
  if (result >= 0) return;
  const int error = errno;
  write_failed(name_of(stream), error);
}

void check_standard_output() {
  if (int error = flush_failure(stdout)) write_failed(kStandardOutputName, error);
}

int flush_failure(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream)) return reason_or_io(errno);
  return 0;
}

}  // namespace quavi
