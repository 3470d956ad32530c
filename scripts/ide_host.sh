#!/usr/bin/env bash
# Builds the host program that stands in for the IDE, the design-time packages and the plug-in,
# then runs the host twice against a fresh key store inside the build tree: the first run puts
# the plug-in's folders into the IDE's search paths and ends with the restart message, the second
# loads the three packages and lists the whole palette.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/release"
jobs="${ORVO_JOBS:-$(nproc)}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$jobs" --target orvo_ide_host orvo_design_base orvo_design_package1 \
  orvo_design_package2 orvo_design_plugin
store="$dir/ide_host_registry"
rm -rf "$store"
plugin="$dir/design/bin/Kestrune_D11A_IDE64.so"
echo "=== first start"
"$dir/platform/ide/orvo_ide_host" --registry "$store" "$plugin"
echo "=== next start"
"$dir/platform/ide/orvo_ide_host" --registry "$store" "$plugin"
