#!/usr/bin/env bash
# Builds the session editor (release) and starts it on the user's display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "editor: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the session editor needs one" >&2
  exit 1
fi
dir="$root/build/release"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF \
  -DORVO_BUILD_EDITOR=ON >/dev/null
cmake --build "$dir" --parallel "${ORVO_JOBS:-$(nproc)}" --target ORVOSessionEditor
exec "$dir/tools/sessioneditor/orvo-sessioneditor" "$@"
