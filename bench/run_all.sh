#!/usr/bin/env bash
# Runs every benchmark and prints one table of figures.
# Usage: bench/run_all.sh [BUILD_DIR [OLD_BUILD]]   (a build with the window and benchmarks,
# e.g. build; OLD_BUILD, a build of zelvor-cli from before the run ledger, 29cb053, to compare)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
old_build="${2:-}"
export QT_QPA_PLATFORM=offscreen
bash "$here/../scripts/deps.sh" --bench

row() { printf '| %-44s | %14s | %-10s |\n' "$1" "$2" "$3"; }

# Google Benchmark CSV: name, iterations, real_time (ns), cpu_time, unit, bytes/s, items/s, ...
gbench() {  # binary -> "case bytes_per_second real_time_ns" per line
  "$build/bench/$1" --benchmark_format=csv --benchmark_min_time=1 2>/dev/null |
    awk -F, 'NR > 1 { gsub(/"/, "", $1); print $1, ($6 == "" ? 0 : $6), $3 }' |
    sed -E 's|^[^ ]*/indented:0|minified-page|; s|^[^ ]*/indented:1|indented-page|;
            s|^BM_SendHttpRequest/([0-9]+)/real_time|\1-byte-body|;
            s|^BM_OneScan/members:0|page-count-only|; s|^BM_OneScan/members:1|members-only|;
            s|^BM_HostilePage/([a-z-]+)/MiB:([0-9]+)|hostile-\1-\2MiB|'
}

printf '| %-44s | %14s | %-10s |\n' benchmark figure unit
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..16})" \
  "$(printf -- '-%.0s' {1..12})"

# The pattern as given finds nothing in the indented layout, so only the minified case counts.
while read -r name bytes _; do
  row "member pattern, $name" "$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1e6 }')" MB/s
done < <(gbench text/regex_bench | grep '^minified')
while read -r name bytes _; do
  row "page parse, $name" "$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1e6 }')" MB/s
done < <(gbench collect/parse_bench)
while read -r name _ ns; do
  row "HTTP request, $name" "$(awk -v t="$ns" 'BEGIN { printf "%.0f", 1e9 / t }')" requests/s
done < <(gbench web/http_bench)

while read -r concurrency pages lookups; do
  row "collection, concurrency $concurrency" "$pages" pages/s
  row "collection, concurrency $concurrency" "$lookups" lookups/s
done < <(bash "$here/collect/collect_bench.sh" "$build" | tail -n +2)

# The network scripts print "key value" lines; one that cannot run leaves its rows n/a.
net() { bash "$here/net/$1.sh" "$build" || true; }
pick() { awk -v k="$2" '$1 == k { v = $2 } END { print v == "" ? "n/a" : v }' <<<"$1"; }
static="$(net static_site)"
row "static site on nginx, zelvor-cli" "$(pick "$static" collector)" requests/s
row "static site on nginx, Python urllib" "$(pick "$static" urllib)" requests/s
row "static site on nginx, Python aiohttp" "$(pick "$static" aiohttp)" requests/s
row "static site on nginx, wrk" "$(pick "$static" wrk)" requests/s
row "static site, zelvor-cli / urllib" "$(pick "$static" collector_per_urllib)" times
row "static site, zelvor-cli / aiohttp (goal 4)" "$(pick "$static" collector_per_aiohttp)" times
row "static site, zelvor-cli / wrk" "$(pick "$static" collector_per_wrk_percent)" %
ledger="$(bash "$here/collect/ledger_cost.sh" "$build" ${old_build:+"$old_build"} || true)"
row "static site, zelvor-cli saving files" "$(pick "$ledger" members_per_s)" members/s
row "static site, saving files, before the ledger" "$(pick "$ledger" old_members_per_s)" members/s
row "static site, saving files, now / before" "$(pick "$ledger" ratio)" times
ledger="$("$build/bench/collect/ledger_bench" 2>/dev/null || true)"
row "resume a stopped job of 100k members" "$(pick "$ledger" resume_ms)" ms
row "run ledger of 100k members, per member" "$(pick "$ledger" bytes_per_member)" bytes
sheets="$("$build/bench/collect/export_bench" 2>/dev/null || true)"
row "export 100k members to XLSX (goal 3000)" "$(pick "$sheets" xlsx_ms)" ms
row "export 100k members to CSV (goal 500)" "$(pick "$sheets" csv_ms)" ms
bawu="$("$build/bench/collect/moderator_requests" 2>/dev/null || true)"
row "1,000 members and IDs, public list + lookups" "$(pick "$bawu" public_list_requests)" requests
row "1,000 members and IDs, moderators' list" "$(pick "$bawu" moderator_list_requests)" requests
row "moderators' list, fewer requests (goal 20)" "$(pick "$bawu" times_fewer)" times
https="$(net https_delay)"
rtt="HTTPS, $(pick "$https" delay_ms) ms RTT"
for run in "kept:zelvor-cli" "fresh:zelvor-cli --no-reuse" "curl:curl --parallel"; do
  row "$rtt, ${run#*:}" "$(pick "$https" "${run%%:*}_seconds")" s
  row "$rtt, ${run#*:}" "$(pick "$https" "${run%%:*}_rps")" requests/s
done
row "$rtt, kept / curl (goal 1)" "$(pick "$https" kept_per_curl)" times
row "$rtt, one connection's bound" "$(pick "$https" bound_rps)" requests/s
for run in "h2:zelvor-cli over HTTP/2" "urllib:Python urllib" "aiohttp:Python aiohttp"; do
  row "$rtt, nginx, ${run#*:}" "$(pick "$https" "${run%%:*}_rps")" requests/s
done
row "$rtt, nginx, zelvor-cli / urllib" "$(pick "$https" h2_per_urllib)" times
row "$rtt, nginx, zelvor-cli / aiohttp (goal 1.2)" "$(pick "$https" h2_per_aiohttp)" times
proxies="$(net proxies)"
row "2 requests/s per address, one address" "$(pick "$proxies" one_address_seconds)" s
row "2 requests/s per address, four proxies" "$(pick "$proxies" four_proxies_seconds)" s
row "2 requests/s per address, speed-up (goal 3.5)" "$(pick "$proxies" speedup)" times

list="$("$build/bench/ui/member_list_bench" --rows 1000000 --batch 1000 2>/dev/null)"
row "1M rows into the member list" "$(awk '/rows per second/ { print $4 }' <<<"$list")" rows/s
row "1M rows into the member list" "$(awk '/per row/ { print $5 }' <<<"$list")" bytes/row
row "1M rows, longest event-loop stall" "$(awk '/stall/ { print $4 }' <<<"$list")" ms

run="$("$build/bench/app/window_run_bench" --members 100000 --forums 10 2>/dev/null)"
field() { sed -E "s|.*$1 ([0-9.]+).*|\\1|" <<<"$run"; }
row "window run of 100k members with IDs" "$(field 'members/s')" members/s
row "window run, longest event-loop stall" "$(field 'stall')" ms
row "window run, window thread CPU" "$(field 'CPU')" s
row "window run, peak memory" "$(field 'peak memory')" MB
