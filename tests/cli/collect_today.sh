#!/usr/bin/env bash
# zelvor-cli collect against today's fake forum: HTTPS with --cacert, the exit status of each
# way a run can end, and the message naming what was left out.
set -euo pipefail
bin="$1"
ca_dir="$2"
work="$(mktemp -d)"
trap 'kill "${server:-}" "${slow:-}" "${weekly:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

start_forum() {  # start_forum OUTFILE ARGS...: the server's "port N" lines land in OUTFILE
  local out="$1"
  shift
  "$bin/zelvor-fake-forum" --today "$@" >"$out" &
  for _ in $(seq 100); do [[ $(wc -l <"$out") -ge 2 ]] && break; sleep 0.05; done
}
status_of() {  # status_of ARGS...: runs zelvor-cli collect, stderr to $work/log, echoes status
  local status=0
  "$bin/zelvor-cli" collect "$@" --delay 0 --concurrency 4 --cooldown 1 2>"$work/log" || status=$?
  echo "$status"
}

start_forum "$work/ports" --forum 今吧=60 --closed-forum 关吧
server=$!
port="$(awk '/^port/ {print $2}' "$work/ports")"
plain="$(awk '/^plain-port/ {print $2}' "$work/ports")"
site="https://127.0.0.1:$port"

# Complete: every page, and no ID asked for.
[[ "$(status_of 今吧 --no-ids --site "$site" --cacert "$ca_dir/ca.pem")" == 0 ]]
grep -q '采集完成！' "$work/log"

# --export chooses the format by the file's extension: a workbook and a CSV with every field.
for table in 全部.xlsx 全部.csv; do
  [[ "$(status_of 今吧 --no-ids --site "$site" --cacert "$ca_dir/ca.pem" --export "$work/$table")" == 0 ]]
done
/usr/bin/python3 - "$work/全部.xlsx" "$work/全部.csv" <<'PY'
import csv, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
assert sheet.max_row == 61 and sheet.freeze_panes == "A2", (sheet.max_row, sheet.freeze_panes)
with open(sys.argv[2], encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f))
assert [list(r) for r in sheet.iter_rows(max_row=1, values_only=True)][0] == rows[0]
assert len(rows) == 61 and rows[1][:2] == ["今吧", "1"], rows[1]
PY

# A second job into the same folder looks up only the IDs its ledger does not know: here the
# two members whose lookup found none.
start_forum "$work/weekly-ports" --forum 周吧=60 --request-log "$work/requests"
weekly=$!
weekly_site="https://127.0.0.1:$(awk '/^port/ {print $2}' "$work/weekly-ports")"
[[ "$(status_of 周吧 --site "$weekly_site" --cacert "$ca_dir/ca.pem" --out "$work/weekly")" == 0 ]]
: >"$work/requests"
[[ "$(status_of 周吧 --site "$weekly_site" --cacert "$ca_dir/ca.pem" --out "$work/weekly")" == 0 ]]
[[ "$(grep -c '^home ' "$work/requests")" == 2 ]]
! grep -q '^json ' "$work/requests"
grep -q '《周吧》：.*58个用户的ID采集记录里已有，没有再查' "$work/log"
kill "$weekly"

# The moderators' list: with a moderator's login, no lookup; a forum the login does not
# moderate is named, and read from its public list or, with --no-fallback, the run stops.
start_forum "$work/bawu-ports" --forum 管吧=45 --forum 公吧=30 --moderator-of 管吧 \
  --request-log "$work/bawu-requests"
weekly=$!
bawu_site="https://127.0.0.1:$(awk '/^port/ {print $2}' "$work/bawu-ports")"
bawu=(--site "$bawu_site" --cacert "$ca_dir/ca.pem" --cookie "BDUSS=bawu" --moderator --out "$work/bawu")
[[ "$(status_of 管吧 "${bawu[@]}" --export "$work/管吧.xlsx")" == 0 ]]
! grep -q -E '^(home|json) ' "$work/bawu-requests"
/usr/bin/python3 - "$work/管吧.xlsx" <<'PY'
import sys, openpyxl
rows = list(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True))
assert len(rows) == 46 and all(isinstance(r[7], str) and r[7].isdigit() for r in rows[1:]), rows[:3]
assert all(r[9] is not None and r[12] for r in rows[1:]), rows[1]
PY
[[ "$(status_of 管吧 公吧 "${bawu[@]}" --fresh)" == 0 ]]
grep -q '没有《公吧》的吧务权限，改用公开会员列表' "$work/log"
[[ "$(status_of 管吧 公吧 "${bawu[@]}" --fresh --no-fallback)" == 1 ]]
grep -q '没有《公吧》的吧务权限，已停止采集' "$work/log"
[[ "$(status_of 管吧 --site "$bawu_site" --moderator)" == 2 ]]
grep -q -- '--moderator 读吧务后台的会员列表，需要' "$work/log"
kill "$weekly"

# Plain HTTP is sent on to HTTPS on the same host.
[[ "$(status_of 今吧 --no-ids --site "http://127.0.0.1:$plain" --cacert "$ca_dir/ca.pem")" == 0 ]]

# Incomplete (3): a closed forum is named, not called finished; members whose pages say they
# have no ID are told of apart.
[[ "$(status_of 关吧 今吧 --site "$site" --cacert "$ca_dir/ca.pem" --out "$work/out")" == 3 ]]
grep -q '采集结束：1个贴吧未完成$' "$work/log"
grep -q '《关吧》：不存在或暂不开放。' "$work/log"
grep -q '《今吧》：2个用户没有ID（主页不开放，也没有用户名）。' "$work/log"
! grep -q '采集完成！' "$work/log"

# Failed (1): without the test CA the certificate cannot be checked, and that is said.
[[ "$(status_of 今吧 --site "$site")" == 1 ]]
grep -q '无法连接到 127.0.0.1：证书无法验证' "$work/log"

# Failed (1), and fast: nothing listens there.
kill "$server"
wait "$server" 2>/dev/null || true
SECONDS=0
[[ "$(status_of 甲 乙 丙 丁 --site "$site" --cacert "$ca_dir/ca.pem")" == 1 ]]
((SECONDS < 10))
grep -q '无法连接到 127.0.0.1：连接被拒绝' "$work/log"

# Bad options (2): a CA file that is no certificate, a cookie that is no cookie.
[[ "$(status_of 今吧 --site "$site" --cacert "$work/log")" == 2 ]]
grep -q -- '--cacert：' "$work/log"
[[ "$(status_of 今吧 --site "$site" --cookie "just-text")" == 2 ]]
grep -q 'Cookie的格式是' "$work/log"
[[ "$(status_of 今吧 --site "$site" --min-level 0)" == 2 ]]
grep -q -- '--min-level 必须是 1 到 99 之间的整数（等级）' "$work/log"

# Stopped (130): Ctrl-C in the middle of a slow run.
start_forum "$work/slow-ports" --forum 慢吧=2000 --latency 200
slow=$!
slow_site="https://127.0.0.1:$(awk '/^port/ {print $2}' "$work/slow-ports")"
"$bin/zelvor-cli" collect 慢吧 --all-pages --site "$slow_site" --cacert "$ca_dir/ca.pem" \
  --delay 0 2>"$work/log" &
cli=$!
sleep 1
kill -INT "$cli"
status=0
wait "$cli" || status=$?
[[ "$status" == 130 ]]
grep -q '已停止采集' "$work/log"
echo "collect today: ok"
