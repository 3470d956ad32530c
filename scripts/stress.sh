#!/usr/bin/env bash
# stress.sh [build-dir] [asan-build-dir] : the suite run again and again under load, to catch the
# tests that fail at random (a fault to be found, never a test to weaken):
#   1. every test of the normal build, repeated until it fails, with twice as many jobs as cores;
#   2. its tests labelled threading, transports or http the same way, while a CPU hog keeps
#      every core busy;
#   3. the URL-moniker client's time-out and abort loop (stress_url_moniker) under the hog;
#   4. the same labels of the AddressSanitizer + UndefinedBehaviorSanitizer build under the hog,
#      where every step is several times slower: a time-out a test relies on must hold there.
# ORVO_STRESS_REPEAT sets the repetitions (default 20; the sanitizer rows ORVO_STRESS_ASAN_REPEAT,
# default 5); ORVO_JOBS the cores to count (default: all), so a shared machine can be given a
# share. The build directories default to build/normal and build/asan and are built first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build/normal}"
asan_dir="${2:-$root/build/asan}"
repeat="${ORVO_STRESS_REPEAT:-20}"
asan_repeat="${ORVO_STRESS_ASAN_REPEAT:-5}"
cores="${ORVO_JOBS:-$(nproc)}"
jobs=$((2 * cores))
labels='threading|transports|http'

"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ORVO_BUILD_TARGETS="orvo_tests_threading orvo_tests_transports orvo_tests_http" \
  "$root/scripts/build.sh" "$asan_dir" -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=address,undefined -DORVO_BUILD_BENCH=OFF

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
  local in="$1" times="$2"
  shift 2
  (cd "$in" && ctest --output-on-failure --timeout 600 --repeat "until-fail:$times" -j "$jobs" "$@")
}

started=$(date +%s)
echo "=== stress: every test, $repeat repetitions, $jobs jobs"
run_ctest "$dir" "$repeat"

echo "=== stress: threading, transport and http tests, $repeat repetitions, $jobs jobs, $cores busy loops"
start_hog
run_ctest "$dir" "$repeat" -L "$labels"

echo "=== stress: URL-moniker time-outs and aborts, $cores busy loops"
"$dir/bench/base/transports/stress_url_moniker"

echo "=== stress: the same tests sanitized, $asan_repeat repetitions, $jobs jobs, $cores busy loops"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest "$asan_dir" "$asan_repeat" -L "$labels"
stop_hog

echo "=== stress passed in $(($(date +%s) - started)) s"
