# Sourced by the command-line tests once bin and work are set: on exit the fake forum, if
# started, is stopped and work removed. start_fake_forum SWITCHES... starts it and sets site to
# its address.
trap 'kill "${server:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
start_fake_forum() {
  "$bin/zelvor-fake-forum" "$@" >"$work/port" &
  server=$!
  for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
  site="http://127.0.0.1:$(awk '{print $2}' "$work/port")"
}
