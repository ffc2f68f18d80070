// Small file helpers for the tests: read a whole file or stream as bytes, make a scratch folder,
// list a folder.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quavi::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string read_stream(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, n);
  return bytes;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A fresh folder under the build's temporary area, unique per call.
inline std::string scratch_dir(const std::string& tag) {
  std::string pattern = "/tmp/quavi-test-" + tag + "-XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string("/tmp");
}

// Makes a fresh scratch folder the working folder while it lives: a run whose final check or
// debug dumps write into the working folder ("kl.m", "xerg.m") leaves the source and build
// trees alone, whichever folder the test binary was started from.
class ScratchWorkingFolder {
 public:
  explicit ScratchWorkingFolder(const std::string& tag) : path_(scratch_dir(tag)) {
    char here[4096];
    old_ = getcwd(here, sizeof here) ? here : "/tmp";
    entered_ = chdir(path_.c_str()) == 0;
  }
  ~ScratchWorkingFolder() {
    if (entered_ && chdir(old_.c_str()) != 0) std::abort();
  }
  ScratchWorkingFolder(const ScratchWorkingFolder&) = delete;
  ScratchWorkingFolder& operator=(const ScratchWorkingFolder&) = delete;
  const std::string& path() const { return path_; }
  bool entered() const { return entered_; }

 private:
  std::string path_, old_;
  bool entered_ = false;
};

// The names in a folder, without "." and ".."; empty when it cannot be read.
inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

}  // namespace quavi::testing
