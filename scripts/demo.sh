#!/usr/bin/env bash
# Builds the library and runs the demo (arguments are passed on to it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/release"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target orvo_demo
exec "$dir/examples/demo/orvo_demo" "$@"
