#!/usr/bin/env bash
# Takes the README's screenshot: the window in the middle of a run against the fake forum in
# its today mode, on a virtual display with a window manager.
#   scripts/screenshot.sh [PNG, default resources/screenshot.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZELVOR_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$root/resources/screenshot.png}")"
bash "$root/scripts/deps.sh" --screenshot
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

display=":$((100 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
DISPLAY="$display" openbox >/dev/null 2>&1 &
pids+=($!)

"$build/bin/zelvor-fake-forum" --today --forum 李毅=6000 --forum 魔兽世界=1200 --latency 40 \
  --closed-forum 关吧 >"$work/ports" &
pids+=($!)
for _ in $(seq 100); do [[ $(wc -l <"$work/ports") -ge 2 ]] && break; sleep 0.05; done
site="https://127.0.0.1:$(awk '/^port/ {print $2}' "$work/ports")"

printf '李毅\r\n魔兽世界\r\n关吧\r\n' | iconv -f UTF-8 -t GB18030 >"$work/贴吧名.txt"
DISPLAY="$display" "$build/bin/zelvor" --site "$site" --cacert "$build/test-ca/ca.pem" \
  --save-folder "$work/结果" --notice-url "$site/Soft_Notice.txt" "$work/贴吧名.txt" \
  >/dev/null 2>&1 &
pids+=($!)

window=""
for _ in $(seq 100); do
  window="$(DISPLAY="$display" xdotool search --name 'Zelvor贴吧用户采集器' 2>/dev/null | head -n 1)" &&
    [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "screenshot.sh：窗口没有出现" >&2; exit 1; }
sleep 2
# "开始采集", the toolbar's second button, below the menu bar.
DISPLAY="$display" xdotool mousemove --window "$window" 116 49 click 1
sleep 8
# The desktop around the window is bare: trimmed away, the frame and its title bar stay.
DISPLAY="$display" import -window root "$work/screen.png"
convert "$work/screen.png" -trim +repage "$out"
echo "截图已保存到：$out"
