#!/usr/bin/env bash
# About 1,000 requests over HTTPS with a 40 ms round trip (zelvor-relay in front of the fake
# forum in today's mode), 16 in flight: zelvor-cli keeping its connections, zelvor-cli with a new
# connection per request, and curl --parallel keeping its own.
# Usage: bench/net/https_delay.sh [BUILD_DIR]
# Prints "key value" lines: requests, delay_ms, kept_seconds, kept_rps, fresh_seconds, fresh_rps,
# curl_seconds, curl_rps and bound_rps (what one connection can do: one request a round trip);
# n/a where a run failed or zelvor-cli lacks --no-reuse.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"
need curl curl
ca="$build/test-ca/ca.pem"
built "$build/bench/net/forum_site" "$bin/zelvor-cli" "$bin/zelvor-fake-forum" "$bin/zelvor-relay" "$ca"

forum=今吧
members=840  # 35 pages, 840 home pages and 144 user_json for the closed ones: 1,019 requests
delay=40
"$build/bench/net/forum_site" --today "$forum" "$members" >"$work/paths"
requests=$(wc -l <"$work/paths")

launch forum "$bin/zelvor-fake-forum" --today --forum "$forum=$members"
await forum printed_port forum
launch relay "$bin/zelvor-relay" --listen 0 --to "127.0.0.1:$port" --delay "$delay"
await relay printed_port relay
site="https://127.0.0.1:$port"
# Members 2, 37, 72, ... have a closed home page and no user name, so no ID: zelvor-cli says so
# with status 3.
finished=(0 3)

collect=("$bin/zelvor-cli" collect "$forum" --all-pages --delay 0 --site "$site" --cacert "$ca"
  --concurrency 16)
if cli_has --connections 16; then
  collect+=(--connections 16)
fi
# Three runs each, the median: the machine's other work shows in any one.
kept=$(median_seconds 3 "${collect[@]}")
fresh=n/a
if cli_has --no-reuse; then
  fresh=$(seconds "${collect[@]}" --no-reuse)
else
  echo "$(basename "$0"): zelvor-cli has no --no-reuse yet" >&2
fi

sed "s|.*|url = \"$site&\"\noutput = /dev/null|" "$work/paths" >"$work/curl.config"
curl=$(median_seconds 3 curl --parallel --parallel-immediate --parallel-max 16 --globoff --silent \
  --show-error --cacert "$ca" --write-out '%{http_code}\n' --config "$work/curl.config")
answered=$(grep -c '^200$' "$work/run.out" || true)
if ((answered != requests)); then
  echo "$(basename "$0"): curl had $answered of $requests answered 200" >&2
  curl=n/a
fi

# HTTP/2 on one connection: nginx over TLS behind a relay of its own, the same 40 ms away.
h2_members=960  # 40 pages and 960 home pages
"$build/bench/net/forum_site" --write "$work/site" "$forum" "$h2_members" >"$work/h2-urls"
serve_site "$work/site" tls
launch relay2 "$bin/zelvor-relay" --listen 0 --to "127.0.0.1:$port" --delay "$delay"
await relay2 printed_port relay2
h2=$(seconds "$bin/zelvor-cli" collect "$forum" --all-pages --delay 0 --concurrency 16 \
  --connections 1 --site "https://127.0.0.1:$port" --cacert "$ca")

echo "requests $requests"
echo "delay_ms $delay"
echo "kept_seconds $kept"
echo "kept_rps $(per "$requests" "$kept" %.0f)"
echo "fresh_seconds $fresh"
echo "fresh_rps $(per "$requests" "$fresh" %.0f)"
echo "curl_seconds $curl"
echo "curl_rps $(per "$requests" "$curl" %.0f)"
echo "bound_rps $(per 1000 "$delay" %.0f)"
echo "h2_requests $(wc -l <"$work/h2-urls")"
echo "h2_one_connection_rps $(per "$(wc -l <"$work/h2-urls")" "$h2" %.0f)"
