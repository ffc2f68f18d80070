#!/bin/sh
# The program as a user runs it (-a -i10 -o, report included) on networks whose final
# solution takes its cofactors from the sparse factor: generated 2D networks of 1,000 to 50,000
# points (bench_adjustment write), the 10,000 points as a free network (-f, total trace: every
# point a datum point), a levelling grid of 100,000 points, and data snooping (-d) on 10,000
# points with 5 planted gross errors. Wall time and peak memory by /usr/bin/time.
#
#   sh bench/engine/bench_cofactors.sh <build dir> [work dir]
#
# The build dir must be configured with -DQUAVI_BENCH=ON -DCMAKE_BUILD_TYPE=Release and have the
# targets quavi and bench_adjustment built. SIZES overrides the 2D sizes ("1000 10000 50000").
set -eu
build=$(cd "${1:?usage: bench_cofactors.sh <build dir> [work dir]}" && pwd)
work=${2:-/tmp/quavi-bench-cofactors}
bench=$build/bench/engine/bench_adjustment
quavi=$build/src/quavi
mkdir -p "$work"
cd "$work"
export TMP="$work"

run() {  # name, file, options...
  name=$1
  file=$2
  shift 2
  QUAVIERR="$name.err" /usr/bin/time -f "%e %M" -o "$name.time" "$quavi" "$file" -v -o"$name.erg" "$@" >/dev/null 2>&1 ||
    echo "$name: exit code $?"
  set -- $(tail -1 "$name.time")
  printf "%-28s %8s s %8.0f MB  %s\n" "$name" "$1" "$(($2 / 1024))" "$(grep -a "s0    =" "$name.erg" | head -1)"
}

# A levelling grid: rows of 'side' points, lines along rows and columns, two fixed corners.
levelling() {  # points, file
  awk -v n="$1" 'BEGIN {
    side = int(sqrt(n)); count = side * side
    print ".Unbekannte"
    for (k = 0; k < count; ++k) {
      h[k] = 200 + 3 * sin(0.37 * k) + 0.01 * (k % 1000)
      printf "H %d %d %.4f\n", k + 1, (k == 0 || k == count - 1) ? 0 : 1, h[k] + ((k == 0 || k == count - 1) ? 0 : 0.02)
    }
    print ".End"; print ".Beobachtungen"; print "s h 0.0002 0.0010"
    for (k = 0; k < count; ++k) {
      printf "S %d 0 0.0\n", k + 1
      if (k % side + 1 < side) printf "M %d h %.5f %.3f\n", k + 2, h[k + 1] - h[k] + 0.0007 * sin(1.3 * k), 0.3 + 0.1 * (k % 7) / 7
      if (k + side < count) printf "M %d h %.5f %.3f\n", k + side + 1, h[k + side] - h[k] + 0.0007 * cos(1.1 * k), 0.3 + 0.1 * (k % 5) / 5
    }
    print ".End"
  }' > "$2"
}

# Adds gross errors to 5 distance observations spread over the file.
plant_errors() {  # in, out
  awk 'BEGIN { planted = 0 } / S / && $1 == "M" { ++seen; if (seen % 9001 == 0 && planted < 5) { $4 = $4 + 0.05 + 0.01 * planted; ++planted } } { print }' "$1" > "$2"
}

echo "network                      wall        peak   s0"
for n in ${SIZES:-1000 10000 50000}; do
  [ -f net$n.mka ] || "$bench" write $n net$n.mka >/dev/null
  run "2d_$n" net$n.mka -a -i10
done
[ -f net10000.mka ] || "$bench" write 10000 net10000.mka >/dev/null
sed 's/^\.Unbekannte$/.Datumspunkte/' net10000.mka > free10000.mka
run "2d_free_10000" free10000.mka -a -i10 -f
[ -f level100000.mka ] || levelling 100000 level100000.mka
run "levelling_100000" level100000.mka -a -i10
plant_errors net10000.mka snoop10000.mka
run "2d_10000_snooping" snoop10000.mka -a -i10 -d
echo "observations marked by data snooping (DS): $(grep -ac "DS(" 2d_10000_snooping.erg || true)"
