#!/bin/sh
# The 2D plot of a generated 10,000-point network in each format: file size, and the time the
# plot adds to the run as a user makes it (the same run without -p subtracted).
#
#   sh bench/plot/bench_plot.sh <build dir> [work dir]
#
# The build dir must be configured with -DQUAVI_BENCH=ON -DCMAKE_BUILD_TYPE=Release and have the
# targets quavi and bench_adjustment built (bench_adjustment writes the network). POINTS=n
# changes the size. Each run is made twice; the shorter time counts.
set -eu
build=$(cd "${1:?usage: bench_plot.sh <build dir> [work dir]}" && pwd)
work=${2:-/tmp/quavi-bench-plot}
points=${POINTS:-10000}
quavi=$build/src/quavi
mkdir -p "$work"
cd "$work"
export TMP="$work"

"$build/bench/engine/bench_adjustment" write "$points" net.mka >/dev/null

# Wall seconds of the best of two runs of quavi with the given options.
best_of_two() {
  best=""
  for k in 1 2; do
    start=$(date +%s.%N)
    "$quavi" net.mka -a,ldl -i3 -onet.erg "$@" >/dev/null 2>&1 || { echo "exit code $? for $*" >&2; exit 1; }
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

base=$(best_of_two)
echo "network: $points points, $(grep -c '^M' net.mka) observations; run without plot: $base s"
printf "%-8s %12s %12s\n" format "size [KB]" "plot [s]"
for format in ps svg hpgl; do
  t=$(best_of_two -pnet.$format -P$format)
  size=$(( $(stat -c %s net.$format) / 1024 ))
  printf "%-8s %12d %12.2f\n" "$format" "$size" "$(echo "$t - $base" | bc)"
done
