#!/usr/bin/env bash
# The whole test run of CI:
#   1. the normal build and every test;
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build and every test;
#   3. a ThreadSanitizer build and the tests labelled "threading";
#   4. every libFuzzer target for 60 seconds (clang).
# Stages can be picked with ORVO_STAGES (e.g. ORVO_STAGES="normal asan").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stages="${ORVO_STAGES:-normal asan tsan fuzz}"
jobs="${ORVO_JOBS:-$(nproc)}"
fuzz_seconds="${ORVO_FUZZ_SECONDS:-60}"

run_ctest() {
  local dir="$1"; shift
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j "$jobs" "$@")
}

for stage in $stages; do
  echo "=== stage: $stage"
  case "$stage" in
    normal)
      "$root/scripts/build.sh" "$root/build/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo
      run_ctest "$root/build/normal"
      ;;
    asan)
      "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=address,undefined \
        -DORVO_BUILD_BENCH=OFF
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest "$root/build/asan"
      ;;
    tsan)
      "$root/scripts/build.sh" "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_SANITIZE=thread \
        -DORVO_BUILD_BENCH=OFF
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp run_ctest "$root/build/tsan" -L threading
      ;;
    fuzz)
      "$root/scripts/build.sh" "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_FUZZ=ON \
        -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
      find "$root/build/fuzz/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort | while read -r target; do
        name="$(basename "$target")"
        corpus="$root/build/fuzz/corpus/$name"
        mkdir -p "$corpus"
        seeds="$(dirname "$target")/seeds_$name"
        echo "--- $name for ${fuzz_seconds}s"
        if [ -d "$seeds" ]; then
          "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" "$seeds"
        else
          "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$corpus"
        fi
      done
      ;;
    *)
      echo "unknown stage $stage" >&2
      exit 2
      ;;
  esac
done
echo "=== all stages passed"
