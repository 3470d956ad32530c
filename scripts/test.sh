#!/usr/bin/env bash
# The whole test run of CI:
#   1. the check that every room includes only rooms below it (scripts/check_layers.py), the normal
#      build of everything (libraries, tests, benchmarks, examples; Release, warnings as errors) and
#      every test;
#   2. the consumer stage: the normal build installed as a plain build leaves it, and its Debian
#      packages, with the API reference, checked by lintian, installed and used as a user does
#      (scripts/consumer.sh);
#   3. an AddressSanitizer + UndefinedBehaviorSanitizer build of the tests (the demo's among them)
#      and every test;
#   4. a ThreadSanitizer build of the tests labelled "threading", and those tests, then the stress
#      test of a component destroyed as its started calls end, repeated 300 times;
#   5. the XML tests alone, built with the XML layer's portable scans in place of the SSE2 ones
#      (ORVO_XML_PORTABLE_SCAN: the code of machines without SSE2);
#   6. the libFuzzer targets (clang), built alone and run within the stage's time budget
#      (scripts/fuzz.sh).
# Stages can be picked with ORVO_STAGES (e.g. ORVO_STAGES="normal asan"); ORVO_JOBS caps the
# parallel jobs (default: nproc). A stage's build folder is removed once no later stage uses it, so
# that the run needs the disk of one build at a time (a CI machine's may be small);
# ORVO_DISCARD_BUILDS=0 keeps them.
# The instrumented builds carry line tables only (-g1): all their reports need are file and line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stages="${ORVO_STAGES:-normal consumer asan tsan portable fuzz}"
jobs="${ORVO_JOBS:-$(nproc)}"
export ORVO_JOBS="$jobs"
# The normal build, which the consumer stage installs: Release, where the optimiser finds the most
# to warn about, with warnings as errors to keep every build type free of them.
normal_options=(-DCMAKE_BUILD_TYPE=Release -DORVO_WERROR=ON)

# Debug information of the instrumented builds: line tables only.
lines_only=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# The build folder a stage uses.
stage_dir() {
  case "$1" in
    normal | consumer) echo "$root/build/normal" ;;
    *) echo "$root/build/$1" ;;
  esac
}

# The free disk under the project, in MB.
free_mb() {
  df -B1M --output=avail "$root" | tail -1 | tr -d ' '
}

run_ctest() {
  local dir="$1"; shift
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j "$jobs" "$@")
}

# What a run needs at most, sources and build folders together, when the folders are discarded.
need_mb=1800
if [ "$(free_mb)" -lt "$need_mb" ]; then
  echo "warning: $(free_mb) MB free on the disk of $root; a test run needs about $need_mb MB" >&2
fi

read -r -a stage_list <<<"$stages"
for i in "${!stage_list[@]}"; do
  stage="${stage_list[$i]}"
  echo "=== stage: $stage (free disk: $(free_mb) MB)"
  stage_start="$(date +%s)"
  case "$stage" in
    normal)
      python3 "$root/scripts/check_layers.py" "$root"
      "$root/scripts/build.sh" "$root/build/normal" "${normal_options[@]}"
      run_ctest "$root/build/normal"
      ;;
    asan)
      "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=address,undefined \
        -DORVO_BUILD_BENCH=OFF "${lines_only[@]}"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest "$root/build/asan"
      ;;
    tsan)
      ORVO_BUILD_TARGETS=orvo_tests_threading "$root/scripts/build.sh" "$root/build/tsan" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_SANITIZE=thread -DORVO_BUILD_BENCH=OFF -DORVO_BUILD_EXAMPLES=OFF \
        "${lines_only[@]}"
      tsan_options=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp
      TSAN_OPTIONS=$tsan_options run_ctest "$root/build/tsan" -L threading
      # A race that needs a rare interleaving shows in one run of many: this test makes the
      # interleaving in each of its rounds, and its repetitions take seconds.
      TSAN_OPTIONS=$tsan_options "$root/build/tsan/tests/base/engine/base_engine_tests" --gtest_brief=1 \
        --gtest_filter=EngineStress.DestroyedWhileAnEarlierWorkerIsStillInside --gtest_repeat=300
      ;;
    portable)
      ORVO_BUILD_TARGETS="orvo_xml_tests base_xml_tests" "$root/scripts/build.sh" "$root/build/portable" \
        "${normal_options[@]}" -DORVO_XML_PORTABLE_SCAN=ON -DORVO_DIR_FILTER='/tests/(platform|base)/xml$' \
        -DORVO_BUILD_BENCH=OFF -DORVO_BUILD_EXAMPLES=OFF -DORVO_BUILD_EDITOR=OFF -DORVO_BUILD_CLI=OFF
      run_ctest "$root/build/portable" -L xml
      ;;
    fuzz)
      ORVO_BUILD_TARGETS=orvo_fuzz_targets "$root/scripts/build.sh" "$root/build/fuzz" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_FUZZ=ON -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF \
        -DORVO_BUILD_EXAMPLES=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${lines_only[@]}"
      "$root/scripts/fuzz.sh" "$root/build/fuzz" "$stage_start"
      ;;
    consumer)
      # The normal build as a plain `cmake --build` leaves it (built here when the normal stage
      # did not run), which must install as it is; consumer.sh builds the API reference after.
      "$root/scripts/build.sh" "$root/build/normal" "${normal_options[@]}"
      "$root/scripts/consumer.sh" "$root/build/normal"
      ;;
    *)
      echo "unknown stage $stage" >&2
      exit 2
      ;;
  esac
  echo "=== stage $stage passed in $(( $(date +%s) - stage_start )) s (free disk: $(free_mb) MB)"
  if [ "${ORVO_DISCARD_BUILDS:-1}" = 1 ]; then
    dir="$(stage_dir "$stage")"
    later=0
    for next in "${stage_list[@]:$((i + 1))}"; do
      [ "$(stage_dir "$next")" != "$dir" ] || later=1
    done
    [ "$later" = 1 ] || rm -rf "$dir"
  fi
done
echo "=== all stages passed"
