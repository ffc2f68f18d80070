#!/bin/sh
# Whole adjustments of generated 2D networks (1,000 to 50,000 points): the program itself with
# -a,ldl -i3 where its final solution (the full inversion of N) is practical, the in-process
# stage timing of bench_adjustment for every size (iterations only above 2,000 points), and the
# dense sweep inversion of N at growing sizes for extrapolating the final solution.
#
#   sh bench/engine/bench_adjustment.sh <build dir> [work dir]
#
# The build dir must be configured with -DQUAVI_BENCH=ON -DCMAKE_BUILD_TYPE=Release and have the
# targets quavi and bench_adjustment built. FULL=1 adds the 6,000 x 6,000 dense sweep (3 to 4
# minutes), which shows the drop to memory speed. Takes about 4 minutes and 800 MB otherwise.
set -eu
build=$(cd "${1:?usage: bench_adjustment.sh <build dir> [work dir]}" && pwd)
work=${2:-/tmp/quavi-bench-adjustment}
bench=$build/bench/engine/bench_adjustment
quavi=$build/src/quavi
mkdir -p "$work"
cd "$work"
export TMP="$work"

echo "== networks"
for n in 1000 2000 10000 50000; do
  "$bench" write $n net$n.mka
done

echo "== the program: quavi netN.mka -a,ldl -i3 (console discarded; lines of its error file)"
for n in 1000 2000; do
  QUAVIERR=quavi$n.err /usr/bin/time -f "wall %e s, peak RSS %M KB" -o time$n.txt \
    "$quavi" net$n.mka -a,ldl -i3 >/dev/null 2>&1 || echo "exit code $?"
  echo "quavi net$n.mka -a,ldl -i3: $(cat time$n.txt)"
  grep -a "W0052\|W0129\|W0030" quavi$n.err
done

echo "== stages in-process: bench_adjustment stages netN.mka [--no-final] -a,ldl -i3"
for n in 1000 2000; do
  "$bench" stages net$n.mka -a,ldl -i3
done
for n in 10000 50000; do
  "$bench" stages net$n.mka --no-final -a,ldl -i3
done
echo "-- all tables in memory (-C above every count)"
"$bench" stages net50000.mka --no-final -a,ldl -i3 -C10000000

echo "== dense sweep inversion of a packed u x u matrix"
sizes="1000 2000 3000 4000"
[ "${FULL:-0}" = 1 ] && sizes="$sizes 6000"
for u in $sizes; do
  "$bench" sweep $u
done
