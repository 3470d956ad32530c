#!/usr/bin/env bash
# Builds the library and runs the demo (arguments are passed on to it). ORVO_JOBS caps the
# parallel jobs of the build (default: nproc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/release"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "${ORVO_JOBS:-$(nproc)}" --target orvo_demo
exec "$dir/examples/demo/orvo_demo" "$@"
