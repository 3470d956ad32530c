#!/usr/bin/env bash
# fuzz.sh <fuzz build dir> [stage start, seconds since the epoch]
# Runs every libFuzzer target of the build, ORVO_JOBS of them at a time (default: nproc), each on
# its corpus folder (kept in the build folder), its seeds and its dictionary (<target>.dict) where
# it has them; findings are kept in fuzz-logs/.
# Each target runs ORVO_FUZZ_SECONDS when set. Otherwise the time left of the stage's budget,
# ORVO_FUZZ_STAGE_SECONDS (default 540: the stage, build included, ends within 10 minutes) counted
# from the stage start, is shared out over the rounds of parallel runs, 10 to 60 seconds each.
set -euo pipefail
dir="$(cd "$1" && pwd)"
start="${2:-$(date +%s)}"
jobs="${ORVO_JOBS:-$(nproc)}"
mapfile -t targets < <(find "$dir/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort)
n=${#targets[@]}
if [ "$n" -eq 0 ]; then
  echo "fuzz: no fuzz targets under $dir/fuzz" >&2
  exit 1
fi
rounds=$(( (n + jobs - 1) / jobs ))
if [ -n "${ORVO_FUZZ_SECONDS:-}" ]; then
  per="$ORVO_FUZZ_SECONDS"
else
  # Each round also spends a few seconds loading its seeds and stopping.
  left=$(( ${ORVO_FUZZ_STAGE_SECONDS:-540} - ($(date +%s) - start) - 10 * rounds ))
  per=$(( left / rounds ))
  if [ "$per" -gt 60 ]; then per=60; fi
  if [ "$per" -lt 10 ]; then per=10; fi
fi
logs="$dir/fuzz-logs"
mkdir -p "$logs"
echo "--- $n fuzz targets, $jobs at a time, ${per}s each"

run_one() {
  local target="$1" per="$2" dir="$3" logs="$4"
  local name corpus seeds log
  name="$(basename "$target")"
  corpus="$dir/corpus/$name"
  seeds="$(dirname "$target")/seeds_$name"
  log="$logs/$name.log"
  mkdir -p "$corpus"
  local args=(-max_total_time="$per" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$logs/$name-" "$corpus")
  if [ -d "$seeds" ]; then args+=("$seeds"); fi
  if [ -f "$target.dict" ]; then args+=(-dict="$target.dict"); fi
  if "$target" "${args[@]}" >"$log" 2>&1; then
    echo "--- $name: $(grep -E '^Done [0-9]+ runs' "$log" | tail -1)"
  else
    echo "--- $name FAILED (log: $log):"
    tail -n 60 "$log"
    return 1
  fi
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$per" "$dir" "$logs"
