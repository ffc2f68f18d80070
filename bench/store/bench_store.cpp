// Timing of the keyed tables with observation records (MWERT layout): insert N records under
// ids 0..N-1 as the loader does, walk them all in key order, then find N ids in a scrambled
// order. Prints the seconds of each step and the process's peak resident memory, which for
// disk mode should not depend on N (run N = 100000 and N = 1000000 as separate processes).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>

#include "base/messages.h"
#include "base/temp_files.h"
#include "store/network_records.h"
#include "store/table.h"

namespace {

using quavi::KeyedTable;
using quavi::ObservationRecord;

double seconds_since(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Visits 0..n-1 once each in a scrambled order: i -> (a * i + c) mod n with a coprime to n.
long scrambled(long i, long n) {
  long a = 7919;
  while (std::gcd(a, n) != 1) a += 2;
  return static_cast<long>((static_cast<unsigned long long>(a) * static_cast<unsigned long long>(i) + 12345ULL) %
                           static_cast<unsigned long long>(n));
}

int run(int mode, long n) {
  KeyedTable<ObservationRecord> table;
  quavi::table_create(table, "MWERT", mode);
  auto start = std::chrono::steady_clock::now();
  for (long id = 0; id < n; ++id) {
    ObservationRecord& o = table.record;
    o = ObservationRecord{};
    o.names[0] = static_cast<int>(id % 1000);
    o.group = 3;
    o.line = static_cast<int>(id + 1);
    o.value = static_cast<double>(id) * 0.5;
    quavi::table_insert_id(table, table.count);
  }
  double insert_s = seconds_since(start);

  start = std::chrono::steady_clock::now();
  long walked = 0;
  double sum = 0.0;
  quavi::table_for_each(table, [&] {
    if (table.record.line != walked + 1) std::abort();
    sum += table.record.value;
    ++walked;
  });
  double walk_s = seconds_since(start);

  start = std::chrono::steady_clock::now();
  long found = 0;
  for (long i = 0; i < n; ++i) {
    long id = scrambled(i, n);
    if (quavi::table_find(table, id) && table.record.line == id + 1) ++found;
  }
  double find_s = seconds_since(start);
  quavi::table_close(table);

  std::printf("%-6s records %8ld  insert %7.3f s  walk %7.3f s  find %7.3f s  total %7.3f s  peak RSS %ld kB\n",
              mode == quavi::kMemoryMode ? "memory" : "disk", n, insert_s, walk_s, find_s,
              insert_s + walk_s + find_s, peak_rss_kb());
  if (walked != n || found != n) {
    std::printf("wrong: walked %ld, found %ld of %ld\n", walked, found, n);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string which = argc > 1 ? argv[1] : "both";
  long n = argc > 2 ? std::atol(argv[2]) : 1000000;
  char dir[] = "/tmp/quavi-bench-store-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  quavi::set_temp_base_directory(dir);
  int result = 0;
  try {
    if (which == "memory" || which == "both") result |= run(quavi::kMemoryMode, n);
    if (which == "disk" || which == "both") result |= run(quavi::kDiskMode, n);
  } catch (const quavi::RunEnd& end) {
    result = end.exit_code;
  }
  rmdir(dir);
  return result;
}
