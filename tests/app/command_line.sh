#!/usr/bin/env bash
# zelvor's answers that need no window: --help and --version print and exit 0 with or without a
# display; bad options exit 2 with the usage.
set -euo pipefail
zelvor="$1"
without_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$zelvor" "$@"; }

for run in without_display "$zelvor"; do
  out="$(QT_QPA_PLATFORM=offscreen "$run" --help)"
  [[ "$out" == 用法：zelvor* ]] || { echo "--help printed: $out"; exit 1; }
  out="$(QT_QPA_PLATFORM=offscreen "$run" --version)"
  [[ "$out" =~ ^zelvor\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "--version printed: $out"; exit 1; }
done
status=0
err="$(without_display --no-such-option 2>&1)" || status=$?
[[ "$status" == 2 && "$err" == *未知的选项：--no-such-option* ]] || {
  echo "a bad option gave $status: $err"
  exit 1
}
status=0
err="$(without_display 2>&1)" || status=$?
[[ "$status" == 1 && "$err" == *没有可用的显示器* ]] || { echo "no display gave $status: $err"; exit 1; }
echo "command line: ok"
