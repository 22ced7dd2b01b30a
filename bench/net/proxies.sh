#!/usr/bin/env bash
# A forum that allows each address 2 requests a second (burst 2): one zelvor-cli run from one
# address, and the same run spread over four tinyproxy instances, each leaving from an address
# of its own (127.0.0.2 to 127.0.0.5), given to zelvor-cli with --proxy-file.
# Usage: bench/net/proxies.sh [BUILD_DIR]
# Prints "key value" lines: requests, one_address_seconds, four_proxies_seconds, speedup; n/a
# where a run failed or the fake forum or zelvor-cli lacks the option it needs.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"
need tinyproxy tinyproxy-bin
need "$python" python3
built "$bin/zelvor-cli" "$bin/zelvor-fake-forum"

forum=限吧
pages=48  # member pages only: about 27 s from one address
echo "requests $pages"
if [[ $("$bin/zelvor-fake-forum" --help) != *--rate-per-address* ]]; then
  echo "$(basename "$0"): zelvor-fake-forum has no --rate-per-address yet" >&2
  printf '%s n/a\n' one_address_seconds four_proxies_seconds speedup
  exit 0
fi

launch forum "$bin/zelvor-fake-forum" --forum "$forum=$((pages * 24))" \
  --rate-per-address 2 --burst-per-address 2
await forum printed_port forum
site="http://127.0.0.1:$port"

for address in 127.0.0.{2..5}; do
  port=$(free_port)
  cat >"$work/tinyproxy-$address.conf" <<EOF
Port $port
Listen 127.0.0.1
Bind $address
Allow 127.0.0.1
MaxClients 64
Timeout 30
LogLevel Critical
DisableViaHeader Yes
EOF
  launch "tinyproxy-$address" tinyproxy -d -c "$work/tinyproxy-$address.conf"
  await "tinyproxy-$address" accepts "$port"
  echo "http://127.0.0.1:$port" >>"$work/proxies"
done

# More in flight than one address may send drives zelvor-cli's rests past a minute.
collect=("$bin/zelvor-cli" collect "$forum" --all-pages --no-ids --delay 0 --site "$site"
  --concurrency 2)
one=$(seconds "${collect[@]}")
four=n/a
if cli_has --proxy-file /dev/null; then
  four=$(seconds "${collect[@]}" --proxy-file "$work/proxies")
else
  echo "$(basename "$0"): zelvor-cli has no --proxy-file yet" >&2
fi

echo "one_address_seconds $one"
echo "four_proxies_seconds $four"
echo "speedup $(per "$one" "$four" %.1f)"
