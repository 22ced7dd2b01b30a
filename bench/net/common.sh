# shellcheck shell=bash
# Sourced by the network benchmarks with their arguments: the build folder ($build, $bin), a
# temp folder ($work) and every process started through launch, all gone on exit.
set -euo pipefail
build="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../../build}" && pwd)"
bin="$build/bin"
# nginx lives in /usr/sbin, which a user's PATH often leaves out.
PATH="$PATH:/usr/sbin"
work="$(mktemp -d)"
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Runs that save no files keep their ledger here: not in the user's, whose unfinished job would be
# taken up or refuse the run.
export XDG_DATA_HOME="$work/data"

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

need() {  # program, Debian package
  command -v "$1" >/dev/null || fail "$1 is missing: apt-get install $2"
}

# Debian's own interpreter, which its Python packages are for: a python3 found first on PATH
# (pyenv, a virtual environment) may lack them.
python=/usr/bin/python3

need_baselines() {  # the Python collectors' interpreter and aiohttp
  need "$python" python3
  "$python" -c 'import aiohttp' 2>/dev/null ||
    fail "aiohttp is missing: apt-get install python3-aiohttp"
}

baseline_folder="$(cd "$(dirname "${BASH_SOURCE[0]}")/../baseline" && pwd)"
baseline() {  # collector (plain_collector, aiohttp_collector), site, forum, in flight[, CA file]
  "$python" "$baseline_folder/$1.py" "${@:2}"
}

built() {  # files the build must have made
  local file
  for file; do [[ -e $file ]] || fail "$file is missing: build it in $build first"; done
}

launch() {  # name, command...: in the background, output in $work/name.out and .err
  # Made first, so a check never reads the file before the child has opened it.
  : >"$work/$1.out"
  "${@:2}" >"$work/$1.out" 2>"$work/$1.err" &
  started+=($!)
}

await() {  # name, check...: until the check passes while the last launched process lives
  local pid=${started[-1]}
  for _ in $(seq 200); do
    "${@:2}" && return
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/$1.err" >&2
  fail "$1 did not start"
}

printed_port() {  # name: sets port from the "port N" line our servers print when ready
  port=$(awk '$1 == "port" { print $2; exit }' "$work/$1.out")
  [[ -n $port ]]
}

accepts() {  # port
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# For servers that cannot pick their own; another program could take it first, rarely.
free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The HTTP layer is gaining options; a benchmark that needs one reports n/a until it lands.
cli_has() {  # option, value if it takes one
  local said
  said=$("$bin/zelvor-cli" collect "$@" 2>&1 || true)
  [[ $said != *"未知选项：$1"* ]]
}

# Exit statuses that count as a finished run.
finished=(0)

seconds() {  # command...: its wall-clock seconds, or n/a when it failed (and why, on stderr)
  local start status=0
  start=$(date +%s.%N)
  "$@" >"$work/run.out" 2>"$work/run.err" || status=$?
  if [[ " ${finished[*]} " != *" $status "* ]]; then
    echo "$(basename "$0"): ${1##*/} ended with status $status:" >&2
    tail -n 3 "$work/run.err" >&2
    echo n/a
    return
  fi
  awk -v start="$start" -v end="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", end - start }'
}

median() {  # numbers...: their median, or n/a when one is
  if [[ " $* " == *" n/a "* ]]; then
    echo n/a
    return
  fi
  printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"
}

take_turns() {  # runs, commands without arguments (functions, mostly): each one's median
  # seconds, a line each in the order given (n/a when a run of it failed). The commands run in
  # turns, so the machine's other work falls on each alike.
  local times=() run i list
  for ((run = 0; run < $1; run++)); do
    for ((i = 2; i <= $#; i++)); do times[i]+=" $(seconds "${!i}")"; done
  done
  for ((i = 2; i <= $#; i++)); do
    read -ra list <<<"${times[i]}"
    median "${list[@]}"
  done
}

per() {  # a, b, printf format, scale (default 1): a * scale / b, or n/a when either is
  if [[ $1 == n/a || $2 == n/a ]]; then
    echo n/a
    return
  fi
  awk -v a="$1" -v b="$2" -v scale="${4:-1}" -v format="$3" 'BEGIN { printf format "\n", a * scale / b }'
}

serve_site() {  # folder, "tls" or nothing: nginx serves the forum copy made by forum_site --write
  # on a free port ($port, $site); over TLS with HTTP/2 when asked, the test CA's certificate.
  local listen scheme=http
  port=$(free_port)
  listen="127.0.0.1:$port"
  if [[ ${2:-} == tls ]]; then
    listen+=" ssl http2"
    scheme=https
  fi
  site="$scheme://127.0.0.1:$port"
  mkdir -p "$work/nginx"
  cat >"$work/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx.pid;
# As root, workers would run as nobody, who cannot read the temp folder.
$( ((EUID)) || echo 'user root;')
events { worker_connections 1024; }
http {
  access_log off;
  # The package's defaults are under /var/lib/nginx, closed to other users.
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { text/html html; }
  keepalive_requests 1000000;
  http2_max_concurrent_streams 128;
  ssl_certificate $build/test-ca/server.pem;
  ssl_certificate_key $build/test-ca/server-key.pem;
  server {
    listen $listen;
    root $1;
    # The files carry the raw query values in their names: no decoding on either side.
    location = /bawu2/platform/listMemberInfo { try_files /members/\$arg_word/\$arg_pn.html =404; }
    location = /home/main { try_files /home/\$arg_un.html =404; }
  }
}
CONF
  launch nginx nginx -p "$work/nginx" -e stderr -c "$work/nginx.conf"
  await nginx accepts "$port"
}

serve_forum() {  # forum, members: serve_site over plain HTTP with a forum copy of that many
  # members, whose requests are in $work/urls, pages first
  "$build/bench/net/forum_site" --write "$work/site" "$1" "$2" >"$work/urls"
  serve_site "$work/site"
  local path
  for path in "$(head -n 1 "$work/urls")" "$(tail -n 1 "$work/urls")"; do
    curl -fsS -o /dev/null "$site$path" || fail "nginx does not serve $path"
  done
}
