#!/usr/bin/env bash
# stress.sh [build-dir] : the normal build's suite run again and again under load, to catch the
# tests that fail at random (a fault to be found, never a test to weaken):
#   1. every test, repeated until it fails, with twice as many jobs as cores;
#   2. the tests labelled threading or transports the same way, while a CPU hog keeps every
#      core busy;
#   3. the URL-moniker client's time-out and abort loop (stress_url_moniker) under the hog.
# ORVO_STRESS_REPEAT sets the repetitions (default 20); ORVO_JOBS the cores to count (default:
# all), so a shared machine can be given a share. The build directory defaults to build/normal
# and is built first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build/normal}"
repeat="${ORVO_STRESS_REPEAT:-20}"
cores="${ORVO_JOBS:-$(nproc)}"
jobs=$((2 * cores))

"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo

hogs=()
stop_hog() {
  local pid
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
  hogs=()
}
start_hog() {
  local i
  for ((i = 0; i < cores; ++i)); do
    (while :; do :; done) &
    hogs+=("$!")
  done
}
trap stop_hog EXIT

run_ctest() {
  (cd "$dir" && ctest --output-on-failure --timeout 300 --repeat "until-fail:$repeat" -j "$jobs" "$@")
}

started=$(date +%s)
echo "=== stress: every test, $repeat repetitions, $jobs jobs"
run_ctest

echo "=== stress: threading and transport tests, $repeat repetitions, $jobs jobs, $cores busy loops"
start_hog
run_ctest -L 'threading|transports'

echo "=== stress: URL-moniker time-outs and aborts, $cores busy loops"
"$dir/bench/base/transports/stress_url_moniker"
stop_hog

echo "=== stress passed in $(($(date +%s) - started)) s"
