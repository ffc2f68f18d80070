#!/bin/sh
# Time of the approximate values (-n) on generated 2D networks of 1,000 and 10,000 points, set
# beside the time of one adjustment iteration: the networks of bench_adjustment (jittered grid,
# every point a set-up with 4 to 8 neighbours, directions and distances, fixed points 1 and N)
# with every new point and orientation set to 0, so that -n has to find all of them.
#
#   sh bench/approx/bench_approx.sh <build dir> [work dir]
#
# The build dir needs the targets quavi and bench_adjustment (-DQUAVI_BENCH=ON). Prints the log
# line 38 of each run (seconds of the approximation and the unknowns left open, which must be
# 0) and the iteration times of bench_adjustment on the network with its own start values.
set -eu
build=$(cd "${1:?usage: bench_approx.sh <build dir> [work dir]}" && pwd)
work=${2:-/tmp/quavi-bench-approx}
mkdir -p "$work"
cd "$work"
export TMP="$work"
for n in 1000 10000; do
  "$build/bench/engine/bench_adjustment" write $n net$n.mka
  awk '$1 == "P" && $3 == "11" { print "P", $2, $3, 0, 0; next }
       $1 == "S" && $3 == "1" { print "S", $2, $3, 0; next }
       { print }' net$n.mka > zero$n.mka
  QUAVIERR=approx$n.err "$build/src/quavi" zero$n.mka -n -v > log$n.txt 2>&1 || echo "exit code $?"
  echo "quavi zero$n.mka -n: $(grep -a '^;0038:' log$n.txt)"
  "$build/bench/engine/bench_adjustment" stages net$n.mka --no-final -a,ldl -i2 | grep "iteration"
done
