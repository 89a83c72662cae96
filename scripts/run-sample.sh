#!/usr/bin/env bash
# Installs what is missing, builds, and starts morvelin on the sample data
# shipped in sample-data/. The output directory is made in the current
# working directory.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DMORVELIN_TESTS=OFF -DMORVELIN_BENCH=OFF >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target morvelin >/dev/null
export TROV_ONLINE="$top/sample-data/online"
exec "$top/build/morvelin/morvelin"
