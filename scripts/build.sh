#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...] : configures (once) and builds the project.
# ORVO_JOBS caps the parallel jobs (default: nproc); ORVO_BUILD_TARGETS names the targets to build
# (default: all).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
targets=()
for t in ${ORVO_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "${ORVO_JOBS:-$(nproc)}" "${targets[@]}"
