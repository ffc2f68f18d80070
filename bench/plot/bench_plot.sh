#!/bin/sh
# The 2D plot of a generated 10,000-point network in each format: file size and writing time of
# the plot stage (bench_plot: adjusted once, each format written three times, the shortest
# counts), then the whole program as a user runs it with -p, checked by the readers.
#
#   sh bench/plot/bench_plot.sh <build dir> [work dir]
#
# The build dir must be configured with -DQUAVI_BENCH=ON -DCMAKE_BUILD_TYPE=Release and have the
# targets quavi, bench_adjustment (which writes the network) and bench_plot built. POINTS=n
# changes the size.
set -eu
build=$(cd "${1:?usage: bench_plot.sh <build dir> [work dir]}" && pwd)
work=${2:-/tmp/quavi-bench-plot}
points=${POINTS:-10000}
quavi=$build/src/quavi
mkdir -p "$work"
cd "$work"
export TMP="$work"

"$build/bench/engine/bench_adjustment" write "$points" net.mka >/dev/null

echo "== the plot stage: bench_plot net.mka -a,ldl -i3"
"$build/bench/plot/bench_plot" net.mka -a,ldl -i3

echo "== the program: quavi net.mka -a,ldl -i3 -onet.erg -pnet.svg -Psvg"
QUAVIERR=quavi.err /usr/bin/time -f "wall %e s, peak RSS %M KB" -o time.txt \
  "$quavi" net.mka -a,ldl -i3 -onet.erg -pnet.svg -Psvg >/dev/null 2>&1 || echo "exit code $?"
echo "$(cat time.txt); $(grep -a W0030 quavi.err)"
if command -v xmllint >/dev/null && command -v rsvg-convert >/dev/null; then
  xmllint --noout net.svg && rsvg-convert net.svg -o net.png && echo "xmllint and rsvg-convert: no complaints"
fi
