#!/usr/bin/env bash
# Configures and builds into build/ (or $ZELVOR_BUILD_DIR); extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZELVOR_BUILD_DIR:-$root/build}"
# Configure's output is shown, in its own order, only when it fails or warns.
if ! configure="$(cmake -S "$root" -B "$build" -G Ninja "$@" 2>&1)"; then
  echo "$configure" >&2
  echo "CMake 配置失败：$build" >&2
  exit 1
elif grep -q '^CMake .*Warning' <<<"$configure"; then
  echo "$configure" >&2
fi
cmake --build "$build" --parallel "$(nproc)"
