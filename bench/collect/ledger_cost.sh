#!/usr/bin/env bash
# What the run ledger costs: zelvor-cli's members per second on static_site.sh's site (4,800
# members with IDs, 16 in flight, no pause), saving real-time files and so the ledger in a new
# folder each run; with OLD_BUILD, also a build from before the ledger (29cb053), runs taken in
# turns so that both meet the same machine.
# Usage: bench/collect/ledger_cost.sh BUILD [OLD_BUILD]
# Prints "key value" lines: members_per_s (median of 7 runs), and with OLD_BUILD
# old_members_per_s and ratio (this build's rate over the old one's); n/a where a run failed.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=../net/common.sh
source "$here/../net/common.sh"
old="${2:+$(cd "$2" && pwd)/bin/zelvor-cli}"
need nginx nginx
need curl curl
built "$build/bench/net/forum_site" "$bin/zelvor-cli" ${old:+"$old"}

members=4800
runs=${RUNS:-7}
forum=测吧
serve_forum "$forum" "$members"

collect=(collect "$forum" --all-pages --ids --delay 0 --site "$site" --concurrency 16
  --connections 16)
now=()
before=()
for ((run = 0; run < runs; run++)); do
  now+=("$(seconds "$bin/zelvor-cli" "${collect[@]}" --out "$work/now-$run")")
  [[ -z $old ]] || before+=("$(seconds "$old" "${collect[@]}" --out "$work/old-$run")")
done

rate=$(per "$members" "$(median "${now[@]}")" %.0f)
echo "members_per_s $rate"
if [[ -n $old ]]; then
  old_rate=$(per "$members" "$(median "${before[@]}")" %.0f)
  echo "old_members_per_s $old_rate"
  echo "ratio $(per "$rate" "$old_rate" %.3f)"
fi
