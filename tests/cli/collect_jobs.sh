#!/usr/bin/env bash
# zelvor-cli collect and the jobs of a folder's ledger: a stopped job is not mixed with another
# command's (that asks for --resume or --fresh), --resume takes it up with its own forums and
# settings, and --fresh starts anew after moving the old files aside, never deleting them.
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/fake_forum.sh"
export XDG_DATA_HOME="$work/data"

start_fake_forum --forum 慢吧=240 --forum 后吧=24 --forum 快吧=24 --latency 100
out="$work/out"
collect() {  # collect ARGS...: exit status, stderr in $work/log
  local status=0
  "$bin/zelvor-cli" collect "$@" --site "$site" --out "$out" --delay 0 --concurrency 1 \
    2>"$work/log" || status=$?
  echo "$status"
}
nicknames() { [[ -f "$out/用户呢称.txt" ]] && wc -l <"$out/用户呢称.txt" || echo 0; }

# Ctrl-C once the first page is saved: it names how far the forum was read, the one not started
# and what the file holds.
"$bin/zelvor-cli" collect 慢吧 后吧 --all-pages --no-ids --site "$site" --out "$out" --delay 0 \
  --concurrency 1 2>"$work/log" &
cli=$!
for _ in $(seq 100); do (($(nicknames) >= 24)) && break; sleep 0.05; done
kill -INT "$cli"
status=0
wait "$cli" || status=$?
[[ "$status" == 130 ]]
stopped="$(nicknames)"
((stopped > 0 && stopped < 240))
grep -qx "  《慢吧》：读到第$((stopped / 24))/10页，已停止" "$work/log"
grep -qx "  《后吧》：未开始" "$work/log"
grep -qx "已写入 $out/用户呢称.txt：${stopped}个会员的昵称，一人一行" "$work/log"

# Another command into the folder is told what to do, and nothing is touched.
[[ "$(collect 快吧 --no-ids)" == 2 ]]
grep -q '上次的采集没有完成（《慢吧》《后吧》，已采集' "$work/log"
grep -q -- '--resume' "$work/log"
[[ "$(nicknames)" == "$stopped" ]]

# --resume takes it up with its own forums and settings.
[[ "$(collect --resume)" == 0 ]]
grep -q '继续上次的采集' "$work/log"
[[ "$(nicknames)" == 264 ]]
[[ ! -s "$out/用户ID.txt" ]]

# --fresh moves the old files aside and starts anew.
[[ "$(collect 快吧 --no-ids --fresh)" == 0 ]]
[[ "$(nicknames)" == 24 ]]
moved=("$out"/用户呢称-*.txt)
[[ -f "${moved[0]}" && "$(wc -l <"${moved[0]}")" == 264 ]]
grep -q '旧文件已改名为 用户呢称-' "$work/log"
echo "collect jobs: ok"
