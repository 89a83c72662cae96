#!/usr/bin/env bash
# Speed work must not change a printed character. This script builds an
# earlier revision (default 695109a, the tree before the gain fit was made
# to do less per step and the table numbers were written without snprintf)
# and the working tree, both in Release, and runs both
#   - on the shipped sample runs: simulated data (F), the raw turn-by-turn
#     pair 3175/3174 (T) and the stored orbits of sample-data/sorvik_1.input
#     (O), with the answers of README.md;
#   - on the large run of scripts/bench-run.sh: a raw pair of 113 BPMs x
#     3000 turns, all BPMs fitted;
# and compares standard output (with the date/time line and the name of the
# output directory masked), standard error, the exit status, every file of
# the output directory and the fort.* files of the working directory, byte
# for byte. Both builds read the same data: the sample data of the working
# tree and one generated large input.
#
# Then it times both side by side, alternating the two builds round by
# round on the same machine: the whole large run (wall and CPU time, peak
# resident memory) and one fit_gains of 3000 orbits (bench_fit_gains), and
# prints the medians and their ratios (previous / current; above 1 is
# faster, for memory above 1 is smaller).
#
#   scripts/compare-builds.sh [--rev REV] [--rounds N] [--no-bench] [--dir DIR] [--current SRC]
#
# DIR (default build-compare in the tree) keeps the builds between runs.
# SRC: another source tree to build as the current one (for instance an
# export of a merge), in place of this working tree.
# Without an X display each run ends after its tables with the plot
# library's message on standard error, the same for both builds.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
rev=695109a
rounds=3
bench=1
dir="$top/build-compare"
cur_src="$top"
while [ $# -gt 0 ]; do
  case "$1" in
    --rev) rev="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --no-bench) bench=0; shift ;;
    --dir) dir="$2"; shift 2 ;;
    --current) cur_src="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: $0 [--rev REV] [--rounds N] [--no-bench] [--dir DIR] [--current SRC]" >&2; exit 2 ;;
  esac
done
jobs="${JOBS:-4}"
sample="$top/sample-data"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

# ---- builds -----------------------------------------------------------------
# Both builds locate their data in the working tree's sample data.
data_dirs=(-DMORVELIN_RAW_ONLINE_DIR='$TROV_ONLINE' -DMORVELIN_RAW_OFFLINE_DIR="$sample/raw_offline"
           -DMORVELIN_ARCHIVE_TBPM_DIR="$sample/archive/tbpm" -DMORVELIN_ARCHIVE_RD_DIR="$sample/archive/rd"
           -DMORVELIN_SIM_DIR="$sample/sim" -DMORVELIN_ORBIT_DIR="$sample/orbits")
build() {  # source dir, build dir
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DMORVELIN_SANITIZE=OFF -DMORVELIN_TESTS=OFF \
        -DMORVELIN_BENCH=ON "${data_dirs[@]}" >"$2.log" 2>&1 &&
    cmake --build "$2" -j "$jobs" --target morvelin gen_sample_data bench_fit_gains >>"$2.log" 2>&1 ||
    { tail -30 "$2.log"; echo "build of $1 failed (log: $2.log)"; exit 1; }
}
full_rev="$(git -C "$top" rev-parse --verify "$rev^{commit}")"
prev_src="$dir/prev-${full_rev:0:12}"
if [ ! -f "$prev_src/CMakeLists.txt" ]; then
  rm -rf "$prev_src"
  mkdir -p "$prev_src"
  git -C "$top" archive "$full_rev" | tar -x -C "$prev_src"
fi
echo "building previous ($rev) and current ($cur_src) in Release ..."
build "$prev_src" "$dir/prev-build-${full_rev:0:12}"
cur="$dir/cur-build"
[ "$cur_src" = "$top" ] || cur="$dir/cur-build-$(printf '%s' "$cur_src" | md5sum | cut -c1-8)"
build "$cur_src" "$cur"
prev="$dir/prev-build-${full_rev:0:12}"

work="$(mktemp -d "${TMPDIR:-/tmp}/morvelin-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "generating the large input (113 BPMs x 3000 turns) ..."
"$cur/tools/gen_sample_data" --raw "$work/online" 5001 113 3000 >/dev/null

# ---- runs -------------------------------------------------------------------
# run BUILD RUNDIR ONLINE ANSWERS: one program run in a fresh working
# directory; leaves stdout, stderr, exit status and "wall cpu peak_kB".
run() {
  local build="$1" rd="$2" online="$3" answers="$4" rc=0
  rm -rf "$rd"
  mkdir -p "$rd/wd"
  ( cd "$rd/wd" && printf '%b' "$answers" |
      TROV_ONLINE="$online" /usr/bin/time -f "%e %U %M" -o "$rd/time" \
        "$build/morvelin/morvelin" >"$rd/stdout" 2>"$rd/stderr" ) || rc=$?
  echo "$rc" >"$rd/status"
}

# The date line and the output directory's name (YYYYMMDD_hhmmss) differ
# from run to run.
mask() {
  sed -E -e 's/^( *date = )[0-9]{8}( +time = )[0-9]{6}\.[0-9]{3}/\1YYYYMMDD\2hhmmss.sss/' \
         -e 's/[0-9]{8}_[0-9]{6}/YYYYMMDD_hhmmss/g' "$1"
}

outdir() {  # the one output directory of a run
  local d
  d=$(find "$1/wd" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*_[0-9]*')
  [ "$(printf '%s\n' "$d" | grep -c .)" = 1 ] || { echo "no single output directory in $1/wd" >&2; return 1; }
  printf '%s\n' "$d"
}

fail=0
compare() {  # NAME: compares $work/NAME/prev with $work/NAME/cur
  local name="$1" p="$work/$1/prev" c="$work/$1/cur" bad=0 f
  cmp -s "$p/status" "$c/status" || { echo "  $name: exit status $(cat "$p/status") vs $(cat "$c/status")"; bad=1; }
  cmp -s <(mask "$p/stdout") <(mask "$c/stdout") ||
    { echo "  $name: standard output differs:"; diff <(mask "$p/stdout") <(mask "$c/stdout") | head -10; bad=1; }
  cmp -s "$p/stderr" "$c/stderr" || { echo "  $name: standard error differs"; bad=1; }
  local po co
  po=$(outdir "$p") && co=$(outdir "$c") || bad=1
  if [ -n "${po:-}" ] && [ -n "${co:-}" ]; then
    diff <(cd "$po" && find . -type f | sort) <(cd "$co" && find . -type f | sort) >/dev/null ||
      { echo "  $name: the output directories hold different files"; bad=1; }
    while IFS= read -r f; do
      cmp -s "$po/$f" "$co/$f" || { echo "  $name: $f differs"; bad=1; }
    done < <(cd "$po" && find . -type f | sort)
  fi
  diff <(cd "$p/wd" && ls fort.* 2>/dev/null) <(cd "$c/wd" && ls fort.* 2>/dev/null) >/dev/null ||
    { echo "  $name: different fort.* files"; bad=1; }
  for f in $(cd "$p/wd" && ls fort.* 2>/dev/null); do
    cmp -s "$p/wd/$f" "$c/wd/$f" || { echo "  $name: $f differs"; bad=1; }
  done
  local nfiles
  nfiles=$( (cd "${po:-/nonexistent}" 2>/dev/null && find . -type f | wc -l) || echo 0)
  if [ "$bad" = 0 ]; then
    echo "  $name: identical (stdout $(wc -l <"$c/stdout") lines, $nfiles tables, $(cd "$c/wd" && ls fort.* 2>/dev/null | tr '\n' ' '))"
  else
    fail=1
  fi
}

online_sample="$sample/online"
large_answers='T\n0\n0\n1\n1\n0\n\nn\n-1\n'
declare -A answers=(
  [F]='F\nexp_0.txt\nexp_9.txt\n'
  [T]='T\n\n0\n3\n1\n0\n\nn\n-1\n'
  [O]="O\n$sample/sorvik_1.input\n1\n-1\n"
)
echo "comparing outputs byte for byte ..."
for name in F T O; do
  for side in prev cur; do
    b=$prev; [ $side = cur ] && b=$cur
    run "$b" "$work/$name/$side" "$online_sample" "${answers[$name]}"
  done
  compare "$name"
done
for side in prev cur; do
  b=$prev; [ $side = cur ] && b=$cur
  run "$b" "$work/large/$side" "$work/online" "$large_answers"
done
compare large
if [ "$fail" != 0 ]; then
  echo "OUTPUTS DIFFER"
  exit 1
fi
echo "all outputs identical"
[ "$bench" = 1 ] || exit 0

# ---- timing -----------------------------------------------------------------
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
echo "timing side by side, $rounds rounds, the two builds alternating ..."
: >"$work/prev.times"; : >"$work/cur.times"; : >"$work/prev.fit"; : >"$work/cur.fit"
# The comparison runs above count as the first round of the whole run.
cat "$work/large/prev/time" >>"$work/prev.times"
cat "$work/large/cur/time" >>"$work/cur.times"
fit_ms() {  # real time in ms of one fit_gains of 3000 orbits
  "$1/bench/bench_fit_gains" --benchmark_filter='BM_fit_gains/3000$' --benchmark_min_time=2 2>/dev/null |
    awk '/^BM_fit_gains\/3000/ {print $2}'
}
for ((r = 1; r <= rounds; r++)); do
  for side in prev cur; do
    b=$prev; [ $side = cur ] && b=$cur
    fit_ms "$b" >>"$work/$side.fit"
    if [ "$r" -lt "$rounds" ]; then
      run "$b" "$work/t$r/$side" "$work/online" "$large_answers"
      cat "$work/t$r/$side/time" >>"$work/$side.times"
      rm -rf "$work/t$r"
    fi
  done
done
for side in prev cur; do
  eval "${side}_wall=$(awk '{print $1}' "$work/$side.times" | median)"
  eval "${side}_cpu=$(awk '{print $2}' "$work/$side.times" | median)"
  eval "${side}_rss=$(awk '$3 > m {m = $3} END {print m}' "$work/$side.times")"
  eval "${side}_fit=$(median <"$work/$side.fit")"
done
printf '%-34s %12s %12s %8s\n' "" "previous" "current" "ratio"
printf '%-34s %10s s %10s s %8s\n' "whole large run, wall (median)" "$prev_wall" "$cur_wall" "$(ratio "$prev_wall" "$cur_wall")"
printf '%-34s %10s s %10s s %8s\n' "whole large run, CPU (median)" "$prev_cpu" "$cur_cpu" "$(ratio "$prev_cpu" "$cur_cpu")"
printf '%-34s %9s MB %9s MB %8s\n' "whole large run, peak resident" "$((prev_rss / 1024))" "$((cur_rss / 1024))" "$(ratio "$prev_rss" "$cur_rss")"
printf '%-34s %9s ms %9s ms %8s\n' "one fit_gains, 3000 orbits (median)" "$prev_fit" "$cur_fit" "$(ratio "$prev_fit" "$cur_fit")"
