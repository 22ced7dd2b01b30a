#!/usr/bin/env bash
# Requests per second over loopback from a static copy of a forum on nginx (200 member pages,
# 4,800 home pages): zelvor-cli with IDs, a plain Python collector and wrk, 16 in flight each.
# Usage: bench/net/static_site.sh [BUILD_DIR]
# Prints "key value" lines: requests, collector, python (median of 3 runs) and wrk (requests/s),
# collector_per_python, collector_per_wrk_percent; n/a where a run failed.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"
need nginx nginx
need wrk wrk
need python3 python3
need curl curl
built "$build/bench/net/forum_site" "$bin/zelvor-cli"

forum=测吧
serve_forum "$forum" 4800
requests=$(wc -l <"$work/urls")

collect=("$bin/zelvor-cli" collect "$forum" --all-pages --delay 0 --site "$site" --concurrency 16)
if cli_has --connections 16; then
  collect+=(--connections 16)
else
  echo "$(basename "$0"): zelvor-cli has no --connections yet; ran with its default" >&2
fi
# Under a second a run: the median of three steadies the figure.
cli=$(per "$requests" "$(median_seconds 3 "${collect[@]}")" %.0f)
python=$(per "$requests" \
  "$(median_seconds 3 python3 "$here/../baseline/plain_collector.py" "$site" "$forum" 16)" %.0f)
wrk -t 2 -c 16 -d 10s "$site$(head -n 1 "$work/urls")" >"$work/wrk.out"
wrk=$(awk '$1 == "Requests/sec:" { printf "%.0f", $2 }' "$work/wrk.out")

echo "requests $requests"
echo "collector $cli"
echo "python $python"
echo "wrk ${wrk:-n/a}"
echo "collector_per_python $(per "$cli" "$python" %.2f)"
echo "collector_per_wrk_percent $(per "$cli" "${wrk:-n/a}" %.1f 100)"
