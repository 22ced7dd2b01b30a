#!/usr/bin/env bash
# zelvor-cli collect of three forums, killed outright (SIGKILL) or stopped with Ctrl-C at
# several moments, each time taken up again by the same command: the real-time files always hold
# whole CR LF lines, and in the end equal one uninterrupted run's byte for byte; no page was
# asked for twice but for those in flight when a run ended.
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/fake_forum.sh"
export XDG_DATA_HOME="$work/data"

# About 4,600 requests of 20 ms, 8 at a time: 12 s, so that every run below is cut off before the
# job is done.
start_fake_forum --forum 甲吧=3000 --forum 乙吧=1000 --forum 丙吧=500 --latency 20 \
  --request-log "$work/requests"
concurrency=8

# The one command every run gives, but for --out; signals must reach it, not a subshell.
command=("$bin/zelvor-cli" collect 甲吧 乙吧 丙吧 --all-pages --site "$site" --delay 0
  --concurrency "$concurrency" --out)
whole_lines() {  # every byte of the file belongs to a line ending in CR LF
  local file="$1"
  [[ ! -s "$file" ]] && return 0
  [[ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" == '\r\n' ]] || return 1
  # No LF without its CR, and no CR without its LF.
  ! LC_ALL=C grep -a -q -v $'\r$' "$file" && ! LC_ALL=C grep -a -q $'\r.' "$file"
}

"${command[@]}" "$work/whole" 2>/dev/null
before="$(wc -l <"$work/requests")"

lines() { if [[ -e "$1" ]]; then wc -l <"$1"; else echo 0; fi; }
runs=0
midway=0  # runs cut off while they were writing to files that already held lines
for moment in 0.2 0.5 0.9 1.4 2.0 2.7; do
  had=$(lines "$work/out/用户呢称.txt")
  signal=KILL
  ((runs % 2 == 1)) && signal=INT
  "${command[@]}" "$work/out" 2>"$work/log" &
  cli=$!
  sleep "$moment"
  kill -"$signal" "$cli" 2>/dev/null || true
  status=0
  wait "$cli" 2>/dev/null || status=$?
  runs=$((runs + 1))
  if [[ "$signal" == INT && "$status" != 130 && "$status" != 0 ]]; then
    echo "Ctrl-C at ${moment}s ended with $status"; cat "$work/log"; exit 1
  fi
  for file in 用户呢称.txt 用户ID.txt; do
    whole_lines "$work/out/$file" || { echo "half a line in $file after $signal at ${moment}s"; exit 1; }
  done
  ((had > 0 && $(lines "$work/out/用户呢称.txt") > had)) && midway=$((midway + 1))
done
# Kills that all landed before the first write would prove nothing.
((midway >= 2)) || { echo "only $midway runs were cut off while writing"; exit 1; }

"${command[@]}" "$work/out" 2>"$work/log" || { echo "the last run failed"; cat "$work/log"; exit 1; }
grep -q '继续上次没有完成的采集' "$work/log"
for file in 用户呢称.txt 用户ID.txt; do
  cmp "$work/whole/$file" "$work/out/$file" || { echo "$file differs from one whole run's"; exit 1; }
done

# Member pages asked for more than once by the interrupted runs: at most those in flight, read
# ahead or not yet noted when each run ended, never the forum again from its first page.
repeated="$(tail -n +"$((before + 1))" "$work/requests" | grep '^page ' | sort | uniq -d | wc -l)"
limit=$((runs * (2 * concurrency + 2)))
((repeated <= limit)) || { echo "$repeated pages asked for twice (at most $limit)"; exit 1; }
echo "collect killed: ok ($repeated pages asked again over $runs interruptions)"
