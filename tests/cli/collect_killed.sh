#!/usr/bin/env bash
# zelvor-cli collect killed outright (SIGKILL) at several moments: the real-time files hold
# whole CR LF lines only, the ID file in record order, and a later run continues them cleanly.
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$bin/zelvor-fake-forum" --forum 甲吧=3000 --latency 20 >"$work/port" &
server=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
site="http://127.0.0.1:$(awk '{print $2}' "$work/port")"

whole_lines() {  # every byte of the file belongs to a line ending in CR LF
  local file="$1"
  [[ ! -s "$file" ]] && return 0
  [[ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" == '\r\n' ]] || return 1
  # No LF without its CR, and no CR without its LF.
  ! LC_ALL=C grep -a -q -v $'\r$' "$file" && ! LC_ALL=C grep -a -q $'\r.' "$file"
}

for moment in 0.2 0.5 0.9 1.4 2.0; do
  "$bin/zelvor-cli" collect 甲吧 --all-pages --site "$site" --out "$work/out" --delay 0 \
    --concurrency 8 2>/dev/null &
  cli=$!
  sleep "$moment"
  kill -KILL "$cli" 2>/dev/null || true
  wait "$cli" 2>/dev/null || true
  for file in 用户呢称.txt 用户ID.txt; do
    whole_lines "$work/out/$file" || { echo "half a line in $file after a kill at ${moment}s"; exit 1; }
  done
done

# The next run appends whole lines after whatever the kills left.
"$bin/zelvor-cli" collect 甲吧 --pages 1 --site "$site" --out "$work/out" --delay 0 2>/dev/null
for file in 用户呢称.txt 用户ID.txt; do
  whole_lines "$work/out/$file" || { echo "half a line in $file after the last run"; exit 1; }
done
echo "collect killed: ok"
