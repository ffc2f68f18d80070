// The high-resolution counter is our own small layer over the monotonic clock: a tick count
// and its frequency, as the counter of other platforms gives them. Without it the process
// clock is used, converted to microseconds.
#include "base/timer.h"

#include <ctime>

namespace quavi {

namespace {

struct PerformanceCounter {
  long long ticks;
  long long frequency;
};

bool query_performance_counter(PerformanceCounter& counter) {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
  counter.ticks = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  counter.frequency = 1000000000LL;
  return true;
}

bool use_counter = true;

}  // namespace

const char* choose_time_source() {
  PerformanceCounter probe{};
  use_counter = query_performance_counter(probe);
  return use_counter ? "QueryPerformanceCounter" : "clock()/CLK_TCK";
}

double now_microseconds() {
  PerformanceCounter counter{};
  if (use_counter && query_performance_counter(counter))
    return static_cast<double>(counter.ticks) / static_cast<double>(counter.frequency) * 1e6;
  return static_cast<double>(std::clock()) * 1e6 / CLOCKS_PER_SEC;
}

}  // namespace quavi
