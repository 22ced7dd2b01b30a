#!/usr/bin/env bash
# HTTPS with a 40 ms round trip (zelvor-relay in front of the server), 16 in flight each:
# - about 1,000 requests to the fake forum in today's mode, which speaks HTTP/1.1: zelvor-cli
#   keeping its connections, zelvor-cli with a new connection per request, and curl --parallel
#   keeping its own;
# - 1,000 requests to the static copy of a forum on nginx, which offers HTTP/2: zelvor-cli (one
#   connection, shared), and the Python collectors, which speak HTTP/1.1 only (urllib on threads
#   with a new connection per request, aiohttp on kept connections).
# Usage: bench/net/https_delay.sh [BUILD_DIR]   (RUNS=N: runs of each, default 5)
# Prints "key value" lines: requests, delay_ms, kept_seconds, kept_rps, fresh_seconds, fresh_rps,
# curl_seconds, curl_rps, kept_per_curl, bound_rps (what one HTTP/1.1 connection can do: one
# request a round trip); h2_requests, h2_rps, urllib_rps, aiohttp_rps, h2_per_urllib,
# h2_per_aiohttp. Seconds are medians of the runs, taken in turns; n/a where a run failed or
# zelvor-cli lacks --no-reuse.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"
need curl curl
need nginx nginx
need_baselines
ca="$build/test-ca/ca.pem"
built "$build/bench/net/forum_site" "$bin/zelvor-cli" "$bin/zelvor-fake-forum" "$bin/zelvor-relay" "$ca"

forum=今吧
members=840  # 35 pages, 840 home pages and 144 user_json for the closed ones: 1,019 requests
delay=40
in_flight=16
runs=${RUNS:-5}
"$build/bench/net/forum_site" --today "$forum" "$members" >"$work/paths"
requests=$(wc -l <"$work/paths")

launch forum "$bin/zelvor-fake-forum" --today --forum "$forum=$members"
await forum printed_port forum
relay() {  # name: sets site to a relay, delay ms away, in front of $port
  launch "$1" "$bin/zelvor-relay" --listen 0 --to "127.0.0.1:$port" --delay "$delay"
  await "$1" printed_port "$1"
  site="https://127.0.0.1:$port"
}
relay relay
# Members 2, 37, 72, ... have a closed home page and no user name, so no ID: zelvor-cli says so
# with status 3.
finished=(0 3)

zelvor() {  # options for zelvor-cli besides
  "$bin/zelvor-cli" collect "$forum" --all-pages --delay 0 --site "$site" --cacert "$ca" \
    --concurrency "$in_flight" "$@"
}
sed "s|.*|url = \"$site&\"\noutput = /dev/null|" "$work/paths" >"$work/curl.config"
all_answered() {  # curl --parallel over the config; fails unless every answer was 200
  curl --parallel --parallel-immediate --parallel-max "$in_flight" --globoff --silent \
    --show-error --cacert "$ca" --write-out '%{http_code}\n' --config "$work/curl.config" \
    >"$work/curl.codes" || return
  local answered
  answered=$(grep -c '^200$' "$work/curl.codes")
  ((answered == requests)) || {
    echo "curl had $answered of $requests answered 200" >&2
    return 1
  }
}
{
  read -r kept
  read -r curl
} < <(take_turns "$runs" zelvor all_answered)
fresh=n/a
if cli_has --no-reuse; then
  fresh=$(seconds zelvor --no-reuse)
else
  echo "$(basename "$0"): zelvor-cli has no --no-reuse yet" >&2
fi

h2_members=960  # 40 pages and 960 home pages
"$build/bench/net/forum_site" --write "$work/site" "$forum" "$h2_members" >"$work/h2-urls"
h2_requests=$(wc -l <"$work/h2-urls")
serve_site "$work/site" tls
relay relay2
urllib() { baseline plain_collector "$site" "$forum" "$in_flight" "$ca"; }
aiohttp() { baseline aiohttp_collector "$site" "$forum" "$in_flight" "$ca"; }
{
  read -r h2_seconds
  read -r urllib
  read -r aiohttp
} < <(take_turns "$runs" zelvor urllib aiohttp)

echo "requests $requests"
echo "delay_ms $delay"
echo "kept_seconds $kept"
echo "kept_rps $(per "$requests" "$kept" %.0f)"
echo "fresh_seconds $fresh"
echo "fresh_rps $(per "$requests" "$fresh" %.0f)"
echo "curl_seconds $curl"
echo "curl_rps $(per "$requests" "$curl" %.0f)"
echo "kept_per_curl $(per "$curl" "$kept" %.2f)"
echo "bound_rps $(per 1000 "$delay" %.0f)"
echo "h2_requests $h2_requests"
echo "h2_rps $(per "$h2_requests" "$h2_seconds" %.0f)"
echo "urllib_rps $(per "$h2_requests" "$urllib" %.0f)"
echo "aiohttp_rps $(per "$h2_requests" "$aiohttp" %.0f)"
echo "h2_per_urllib $(per "$urllib" "$h2_seconds" %.2f)"
echo "h2_per_aiohttp $(per "$aiohttp" "$h2_seconds" %.2f)"
