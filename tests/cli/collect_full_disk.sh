#!/usr/bin/env bash
# zelvor-cli collect onto a full disk: the run stops (exit 1) naming the file that failed, the
# files and the lines they hold, and what is still to be written; never a list the command line
# does not have. Nothing is lost: once there is room, the same command leaves the files as one
# run on a roomy disk does. Twice: a nickname file that is /dev/full, and, where this user may
# mount, a real tmpfs of 160 KiB that fills up while the forum is read.
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/fake_forum.sh"
export XDG_DATA_HOME="$work/data"

start_fake_forum --forum 满吧=1200
collect() {  # collect OUT: the exit status; stderr in $work/log
  local status=0
  "$bin/zelvor-cli" collect 满吧 --all-pages --site "$site" --delay 0 --concurrency 4 --out "$1" \
    2>"$work/log" || status=$?
  echo "$status"
}
lines() { if [[ -f "$1" ]]; then wc -l <"$1"; else echo 0; fi; }
fail() { echo "$1"; cat "$work/log"; exit 1; }

[[ "$(collect "$work/whole")" == 0 ]] || fail "the run on a roomy disk failed"

# The stop names what failed, what each file holds and what is still to come.
check_stopped() {  # check_stopped OUT
  local out="$1"
  grep -q "磁盘空间不足\|database or disk is full" "$work/log" || fail "no full disk named"
  # Cut short while reading, or read to its end with the last commit failing.
  grep -qxE "  《满吧》：(读到第[0-9]+/50页，未完成|完成)" "$work/log" || fail "no standing"
  grep -qx "已写入 $out/用户呢称.txt：$(lines "$out/用户呢称.txt")个会员的昵称，一人一行" \
    "$work/log" || fail "the nickname lines are not named"
  grep -q "^已写入 $out/用户ID.txt：$(lines "$out/用户ID.txt")个ID" "$work/log" ||
    fail "the ID lines are not named"
  ! grep -q '列表' "$work/log" || fail "a list the command line does not have"
}
# Once there is room, the same command finishes the job: the files equal the roomy run's.
check_resumed() {  # check_resumed OUT
  for file in 用户呢称.txt 用户ID.txt; do
    cmp "$work/whole/$file" "$1/$file" || fail "$file differs from the roomy run's"
  done
}

# The nickname file is /dev/full: every line of it stays in the ledger, and is written later.
out="$work/dev-full"
mkdir -p "$out"
ln -s /dev/full "$out/用户呢称.txt"
[[ "$(collect "$out")" == 1 ]] || fail "a full nickname file did not stop the run"
grep -q "^写入 $out/用户呢称.txt 失败：磁盘空间不足，已停止采集。$" "$work/log" ||
  fail "the failed file is not named"
check_stopped "$out"
grep -qx "还有[1-9][0-9]*行没能写进这两个文件，都记在采集记录里，下次采集时补写" "$work/log" ||
  fail "the lines still to write are not named"
rm "$out/用户呢称.txt"
touch "$out/用户呢称.txt"
[[ "$(collect "$out")" == 0 ]] || fail "the run after the full disk failed"
check_resumed "$out"

# A real full disk: the ledger or a file fails first, whichever fills it. In a mount namespace
# of its own, so that nothing is left mounted.
out="$work/tmpfs"
mkdir -p "$out"
if ! unshare -m true 2>/dev/null; then
  echo "collect full disk: ok (no right to mount a tmpfs here: /dev/full only)"
  exit 0
fi
export -f collect lines fail check_stopped check_resumed
export bin site work out
unshare -m bash -euo pipefail -c '
  mount -t tmpfs -o size=160k tmpfs "$out"
  [[ "$(collect "$out")" == 1 ]] || fail "a full disk did not stop the run"
  check_stopped "$out"
  [[ ! -e "$out/未完成.txt" || -s "$out/未完成.txt" ]] || fail "an empty 未完成.txt"
  mount -o remount,size=16m "$out"
  [[ "$(collect "$out")" == 0 ]] || fail "the run after the full disk failed"
  check_resumed "$out"
'
echo "collect full disk: ok"
