// libFuzzer target: the whole program, as a user runs it, on one input file. The first byte of
// the fuzzer's data picks the option set (plain adjustment, free network, data snooping, L1,
// L-infinity, variance components, the sparse solvers, approximate values, simulation); the rest is the network file. Every run
// writes its error file, report and temporary tables into one scratch folder of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/messages.h"

namespace {

const std::vector<std::vector<std::string>> kOptionSets = {
    {"-a"},           {"-a", "-f"},        {"-a", "-ft"},     {"-d", "-a"},
    {"-l"},           {"-8"},              {"-a", "-V"},      {"-a,ldl", "-i3"},
    {"-a,cg", "-i3"}, {"-d", "-g", "-a"},  {"-l", "-a", "-f"}, {"-a", "-i5", "-S"},
    {"-n", "-a", "-i3"}, {"-ny", "-a", "-i3"}, {"-s", "-a", "-i3"},
};

std::string& scratch() {
  static std::string dir = [] {
    char name[] = "/tmp/quavi-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return dir;
}

}  // namespace

// The program writes log lines (approximate values without a log file) to standard output;
// libFuzzer reports on standard error, which stays.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& dir = scratch();
  const std::string input = dir + "/netz.mka";
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);

  const std::string error_name = dir + "/quavi.err";
  setenv("QUAVIERR", error_name.c_str(), 1);
  setenv("TMP", dir.c_str(), 1);
  std::vector<std::string> words{"quavi", input, "-v", "-o" + dir + "/netz.erg"};
  const std::vector<std::string>& options = kOptionSets[data[0] % kOptionSets.size()];
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  static std::FILE* console = std::fopen("/dev/null", "w");
  quavi::set_console_stream(console);
  quavi::run_main(static_cast<int>(words.size()), argv.data());
  quavi::set_console_stream(nullptr);
  return 0;
}
