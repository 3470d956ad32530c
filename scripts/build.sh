#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...] : configures (once) and builds the project.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "${ORVO_JOBS:-$(nproc)}"
