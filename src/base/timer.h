// The time source of a run: microseconds as a double, from the monotonic high-resolution
// counter where the platform has one, else from the process clock. Stopwatches measure stages.
#pragma once

namespace quavi {

// Chooses the source; returns its name ("QueryPerformanceCounter" or "clock()/CLK_TCK").
const char* choose_time_source();
// Current time of the chosen source in microseconds.
double now_microseconds();

class Stopwatch {
 public:
  Stopwatch() { start(); }
  void start() { mark_ = now_microseconds(); }
  // Microseconds since the last start or lap; restarts the watch.
  double lap() {
    double now = now_microseconds();
    double elapsed = now - mark_;
    mark_ = now;
    return elapsed;
  }
  double lap_seconds() { return lap() * 1e-6; }

 private:
  double mark_ = 0.0;
};

}  // namespace quavi
