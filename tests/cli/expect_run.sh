#!/usr/bin/env bash
# Runs COMMAND and checks both its exit status and the whole of one of its output streams: a
# single line matching GLOB. A crash or a sanitizer report changes one or the other.
#   expect_run.sh STATUS stdout|stderr GLOB COMMAND...
set -uo pipefail
want_status="$1"
stream="$2"
glob="$3"
shift 3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
"$@" >"$work/stdout" 2>"$work/stderr" || status=$?
text="$(<"$work/$stream")"
if [[ "$status" != "$want_status" || "$text" == *$'\n'* || "$text" != $glob ]]; then
  echo "expected exit status $want_status and one $stream line matching: $glob" >&2
  echo "got exit status $status" >&2
  for name in stdout stderr; do
    echo "--- $name:" >&2
    cat "$work/$name" >&2
  done
  exit 1
fi
