#!/usr/bin/env bash
# Memory and speed of one whole run: a raw pair of 113 BPMs x 3000 turns
# (two raw data files read by one request), answers for T and all BPMs.
# Prints the wall time and the peak resident memory of morvelin, and how
# long generating the input took beside it.
#
#   scripts/bench-run.sh [BUILD_DIR]     (default: build-bench, Release)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build-bench}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVELIN_SANITIZE=OFF \
      -DMORVELIN_TESTS=OFF -DMORVELIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target morvelin gen_sample_data >"$build/bench-build.log" 2>&1 ||
  { cat "$build/bench-build.log"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/morvelin-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
t0=$(date +%s.%N)
"$build/tools/gen_sample_data" --raw "$work/online" 5001 113 3000
t1=$(date +%s.%N)
echo "input: raw files 5001 and 5000, 113 BPMs x 3000 turns ($(du -sh "$work/online" | cut -f1)), written in $(awk "BEGIN{printf \"%.1f\", $t1 - $t0}") s"

# One run: N = 0, latest file, no correction, bunch 1, no pedestal bunch,
# all turns, no further file, then the BPM answer $1 (-1: all BPMs).
# Leaves the wall time in seconds and the peak resident memory in kB.
run() {
  local dir="$work/run$1"
  mkdir -p "$dir"
  ( cd "$dir" && printf 'T\n0\n0\n1\n1\n0\n\nn\n%s\n' "$1" |
    TROV_ONLINE="$work/online" /usr/bin/time -f "%e %M" -o "$dir/time.log" "$build/morvelin/morvelin" >"$dir/run.log" )
  grep -q "^output written to directory" "$dir/run.log" || { echo "run $1 failed:"; tail -20 "$dir/run.log"; exit 1; }
  read -r wall rss <"$dir/time.log"
}

# Reading both files, the per-BPM filter and writing the run files, with a
# single fit (BPM 1)...
run 1
wall1=$wall rss1=$rss
# ...and the whole run over all BPMs.
run -1
fits=$(grep -c " orbits for BPM" "$work/run-1/run.log" || true)
echo "run with one BPM fitted (reading, writing, 1 fit): ${wall1} s, peak resident $((rss1 / 1024)) MB"
echo "run with all BPMs:    $fits BPMs fitted in ${wall} s, peak resident $((rss / 1024)) MB (target: under 150 MB)"
echo "per fit:              $(awk "BEGIN{printf \"%.3f\", ($wall - $wall1) / ($fits - 1)}") s (3000 orbits each)"
