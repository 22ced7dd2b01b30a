#!/usr/bin/env bash
# Requests per second over loopback from a static copy of a forum on nginx (200 member pages,
# 4,800 home pages), 16 in flight each: zelvor-cli with IDs and its default connections, the
# Python collectors (urllib on threads, aiohttp on kept connections) and wrk.
# Usage: bench/net/static_site.sh [BUILD_DIR]   (RUNS=N: runs of each collector, default 5)
# Prints "key value" lines: requests, collector, urllib and aiohttp (median of the runs, taken in
# turns) and wrk (requests/s), collector_per_urllib, collector_per_aiohttp,
# collector_per_wrk_percent; n/a where a run failed.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"
need nginx nginx
need wrk wrk
need curl curl
need_baselines
built "$build/bench/net/forum_site" "$bin/zelvor-cli"

forum=测吧
in_flight=16
serve_forum "$forum" 4800
requests=$(wc -l <"$work/urls")

zelvor() {
  "$bin/zelvor-cli" collect "$forum" --all-pages --delay 0 --site "$site" \
    --concurrency "$in_flight"
}
urllib() { baseline plain_collector "$site" "$forum" "$in_flight"; }
aiohttp() { baseline aiohttp_collector "$site" "$forum" "$in_flight"; }
{
  read -r cli
  read -r urllib
  read -r aiohttp
} < <(take_turns "${RUNS:-5}" zelvor urllib aiohttp)
rate() { per "$requests" "$1" %.0f; }
wrk -t 2 -c "$in_flight" -d 10s "$site$(head -n 1 "$work/urls")" >"$work/wrk.out"
wrk=$(awk '$1 == "Requests/sec:" { printf "%.0f", $2 }' "$work/wrk.out")

echo "requests $requests"
echo "collector $(rate "$cli")"
echo "urllib $(rate "$urllib")"
echo "aiohttp $(rate "$aiohttp")"
echo "wrk ${wrk:-n/a}"
echo "collector_per_urllib $(per "$urllib" "$cli" %.2f)"
echo "collector_per_aiohttp $(per "$aiohttp" "$cli" %.2f)"
echo "collector_per_wrk_percent $(per "$(rate "$cli")" "${wrk:-n/a}" %.1f 100)"
