// The run's folder of table files and the registry that lets a signal remove them.
#include "base/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/messages.h"

namespace quavi {

namespace {

// Six disk tables hold two files each; system point tables and tests add a few more.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;

// Filled completely before `used` is set and cleared before the path is touched again, so the
// handler only ever sees whole paths.
char paths[kSlots][kPathBytes];
volatile std::sig_atomic_t used[kSlots];
char folder[kPathBytes];
volatile std::sig_atomic_t folder_made = 0;
int registered = 0;
std::string base_directory;  // set by the driver from $TMP or $TEMP; empty = /tmp

// The folder and each file are removed before they leave the registry, so that a signal at any
// moment finds everything that still exists (a second removal of a path is harmless).
void remove_folder() {
  if (!folder_made) return;
  ::rmdir(folder);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  folder_made = 0;
}

extern "C" void on_signal(int number) {
  const int saved = errno;
  for (int i = 0; i < kSlots; ++i)
    if (used[i]) ::unlink(paths[i]);
  if (folder_made) ::rmdir(folder);
  std::signal(number, SIG_DFL);
  std::raise(number);
  errno = saved;
}

void make_folder() {
  std::string base = base_directory.empty() ? std::string("/tmp") : base_directory;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/quavi-" + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
  if (pattern.size() >= kPathBytes - 64) temp_file_fatal(180, base, ENAMETOOLONG);
  std::strcpy(folder, pattern.c_str());
  // Marked before it exists: a signal while mkdtemp works removes it or finds nothing to remove.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  folder_made = 1;
  if (!::mkdtemp(folder)) {
    const int error = errno;
    folder_made = 0;
    set_current_line(-1);
    fatal(180, base.c_str(), std::strerror(error));
  }
}

}  // namespace

void set_temp_base_directory(const std::string& directory) { base_directory = directory; }

std::string run_temp_path(const std::string& file_name) {
  if (!folder_made) make_folder();
  return std::string(folder) + "/" + file_name;
}

std::string run_temp_folder() { return folder_made ? std::string(folder) : std::string(); }

void register_temp_file(const std::string& path) {
  if (path.size() >= kPathBytes) return;
  for (int i = 0; i < kSlots; ++i) {
    if (used[i]) continue;
    std::memcpy(paths[i], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    used[i] = 1;
    ++registered;
    return;
  }
}

void unregister_temp_file(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    if (!used[i] || path != paths[i]) continue;
    ::unlink(paths[i]);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    used[i] = 0;
    --registered;
    break;
  }
  ::unlink(path.c_str());
  if (registered == 0) remove_folder();
}

void remove_run_temp_files() {
  for (int i = 0; i < kSlots; ++i) {
    if (!used[i]) continue;
    ::unlink(paths[i]);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    used[i] = 0;
  }
  registered = 0;
  remove_folder();
}

void install_temp_cleanup_handlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, number);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before;
    // A signal the caller ignores (a run started with nohup) stays ignored.
    if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &action, nullptr);
  }
}

void temp_file_fatal(int number, const std::string& path, int error) {
  set_current_line(-1);
  fatal(number, path.c_str(), error != 0 ? std::strerror(error) : "unvollst\xE4ndig (Datentr\xE4ger voll?)");
}

}  // namespace quavi
