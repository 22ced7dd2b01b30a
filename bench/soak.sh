#!/usr/bin/env bash
# A soak, not for CI: zelvor-cli collects 50,000 members with IDs from five forums of the fake
# forum, no pause, while 10 % of the requests fail (500s, dropped connections, bodies cut short),
# 2 % are answered 429 asking for a second's rest and 1 % of the member pages come blank. Its
# resident memory is sampled as the members come in; then the run must have written the very
# files a run without faults writes.
# Usage: bench/soak.sh [BUILD_DIR]   (MEMBERS=N in all, default 50000; CONCURRENCY=N, default 16;
# LIMIT=S, the most seconds the run may take, default 7200)
# Prints "key value" lines: members, status (zelvor-cli's exit status), seconds, requests (every
# member page, home page and user_json the fake forum was asked for, failed ones too),
# requests_per_s, peak_rss_mb_10 / _50 / _100 (the highest resident memory sampled until 10 %,
# 50 % and all of the members were in the files), plateau (yes when the second half of the
# members added under a tenth to the peak), files_equal (yes or no). Exits 1 unless the run
# ended well, its memory plateaued and its files are equal.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=net/common.sh
source "$here/net/common.sh"
built "$bin/zelvor-cli" "$bin/zelvor-fake-forum"

members=${MEMBERS:-50000}
concurrency=${CONCURRENCY:-16}
limit=${LIMIT:-7200}
forums=(甲吧 乙吧 丙吧 丁吧 戊吧)
shares=()
for forum in "${forums[@]}"; do shares+=(--forum "$forum=$((members / ${#forums[@]}))"); done
members=$((members / ${#forums[@]} * ${#forums[@]}))

serve() {  # name, fake forum options besides the forums: sets site
  launch "$1" "$bin/zelvor-fake-forum" "${shares[@]}" "${@:2}"
  await "$1" printed_port "$1"
  site="http://127.0.0.1:$port"
}
collect() {  # folder to save in, then the site: the command, in the array run
  run=("$bin/zelvor-cli" collect "${forums[@]}" --all-pages --delay 0 --site "$2"
    --concurrency "$concurrency" --out "$1")
}
listed() {  # members in the soak's files so far
  if [[ -e "$work/soak/用户呢称.txt" ]]; then wc -l <"$work/soak/用户呢称.txt"; else echo 0; fi
}

serve clean
collect "$work/clean" "$site"
"${run[@]}" >"$work/clean.out" 2>"$work/clean.err" || fail "the run without faults failed"
kill "${started[-1]}"

serve faults --failure-rate 0.04 --drop-rate 0.03 --cut-rate 0.03 --limit-rate 0.02 \
  --retry-after 1 --blank-rate 0.01 --request-log "$work/requests"
collect "$work/soak" "$site"
start=$(date +%s.%N)
# Started as it is, so that $! is zelvor-cli itself.
"${run[@]}" >"$work/soak.out" 2>"$work/soak.err" &
pid=$!
started+=("$pid")
# Time, members in the files, resident kB; every half second while the run lives.
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  [[ -z $rss ]] || echo "$(date +%s.%N) $(listed) $rss" >>"$work/samples"
  if awk -v start="$start" -v now="$(date +%s.%N)" -v limit="$limit" \
    'BEGIN { exit !(now - start > limit) }'; then
    echo "$(basename "$0"): the run took over $limit s; stopped" >&2
    kill "$pid"
  fi
  sleep 0.5
done
status=0
wait "$pid" || status=$?
seconds=$(awk -v start="$start" -v end="$(date +%s.%N)" 'BEGIN { printf "%.1f", end - start }')
requests=$(wc -l <"$work/requests")

equal=yes
for file in 用户呢称.txt 用户ID.txt; do
  cmp -s "$work/clean/$file" "$work/soak/$file" || equal=no
done

echo "members $members"
echo "status $status"
echo "seconds $seconds"
echo "requests $requests"
echo "requests_per_s $(per "$requests" "$seconds" %.0f)"
awk -v members="$members" '
  { peak = $3 > peak ? $3 : peak }
  !seen10 && $2 >= members * 0.1 { seen10 = 1; at10 = peak }
  !seen50 && $2 >= members * 0.5 { seen50 = 1; at50 = peak }
  END {
    mb = 1024
    printf "peak_rss_mb_10 %s\n", seen10 ? sprintf("%.1f", at10 / mb) : "n/a"
    printf "peak_rss_mb_50 %s\n", seen50 ? sprintf("%.1f", at50 / mb) : "n/a"
    printf "peak_rss_mb_100 %.1f\n", peak / mb
    printf "plateau %s\n", seen50 && peak <= at50 * 1.1 ? "yes" : "no"
  }' "$work/samples" | tee "$work/memory"
echo "files_equal $equal"
[[ $status == 0 && $equal == yes ]] && grep -q '^plateau yes$' "$work/memory"
