#!/bin/sh
# Builds the fuzz target of the whole program with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer, libFuzzer) and runs it for a while on the example networks as seed corpus. Exits
# nonzero on any finding (a crash, a sanitizer report, a leak, a run over the time limit), 77
# when clang is not there.
#   sh tests/fuzz/run_fuzz.sh <source folder> <build folder> [seconds]
set -e
src="$(cd "$1" && pwd)"
build="$2"
seconds="${3:-60}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: the fuzz target is not built"
  exit 77
fi
cmake -S "$src" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUAVI_FUZZ=ON \
  -DQUAVI_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" >/dev/null
cmake --build "$build" --target quavi_fuzz -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

# Seeds: every example and test network, each under every option set (the first byte).
seeds="$build/fuzz-seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/fuzz-corpus" "$build/fuzz-findings"
for network in "$src"/examples/*.mka "$src"/tests/runs/data/*.mka; do
  name="$(basename "$network" .mka)"
  for option_set in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do
    { printf "\\$(printf '%03o' "$option_set")"; cat "$network"; } >"$seeds/$name-$option_set"
  done
done

cd "$build"
exec ./tests/fuzz/quavi_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/" "$build/fuzz-corpus" "$seeds"
