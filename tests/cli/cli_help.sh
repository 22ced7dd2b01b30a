#!/usr/bin/env bash
# zelvor-cli's own usage: --help and -h on every command print that command's usage to stdout and
# exit 0; an option no command knows is refused with exit 2 before anything is asked of the
# forum, never taken for a forum name, a URL or a file.
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/fake_forum.sh"
export XDG_DATA_HOME="$work/data"

start_fake_forum --forum 李毅=50 --request-log "$work/requests"

# A command (none for the program itself) and what its usage starts with.
while IFS='|' read -r command start; do
  # Asked for alone, after a name, and among options that would otherwise go to the network.
  for asked in "--help" "-h" "李毅 -h" "-h --site $site --out $work/out"; do
    [[ -z "$command" && "$asked" != -* ]] && continue
    status=0
    # shellcheck disable=SC2086  # the words of "asked" are separate arguments
    "$bin/zelvor-cli" $command $asked >"$work/stdout" 2>"$work/stderr" || status=$?
    if [[ "$status" != 0 || -s "$work/stderr" || "$(head -n 1 "$work/stdout")" != "$start"* ]]; then
      echo "zelvor-cli $command $asked: exit $status"; cat "$work/stdout" "$work/stderr"; exit 1
    fi
  done
done <<'USAGES'
|Zelvor贴吧用户采集器 命令行工具
collect|用法：zelvor-cli collect [贴吧名...]
fetch|用法：zelvor-cli fetch URL
match|用法：zelvor-cli match PATTERN
parse|用法：zelvor-cli parse FILE
USAGES
# The program's usage names every command.
"$bin/zelvor-cli" --help >"$work/stdout"
for command in collect fetch match parse; do
  grep -q "^用法：zelvor-cli $command " "$work/stdout" || { echo "no $command in the usage"; exit 1; }
done

# Bad command lines: the reason in Chinese on stderr, then the usage; exit 2. SITE and OUT
# stand for the fake forum and a folder that must not be made.
while IFS='|' read -r reason args; do
  args="${args//SITE/$site}"
  status=0
  # shellcheck disable=SC2086
  "$bin/zelvor-cli" ${args//OUT/$work/out} >"$work/stdout" 2>"$work/stderr" || status=$?
  if [[ "$status" != 2 || -s "$work/stdout" || "$(head -n 1 "$work/stderr")" != "$reason" ]] ||
    ! grep -q '^用法：' "$work/stderr"; then
    echo "zelvor-cli $args: exit $status"; cat "$work/stdout" "$work/stderr"; exit 1
  fi
done <<'CASES'
未知选项：-x|collect -x 李毅 --site SITE --out OUT
未知选项：-李毅|collect -李毅 --site SITE --out OUT
未知选项：--pagez|collect 李毅 --pagez 3 --site SITE --out OUT
选项 --pages 缺少参数值|collect 李毅 --site SITE --out OUT --pages
未知选项：-v|fetch -v SITE
未知选项：-i|match -i ab
未知选项：-n|parse -n
缺少命令|
未知命令：colect|colect 李毅 --site SITE --out OUT
CASES
[[ ! -s "$work/requests" && ! -e "$work/out" ]] || { echo "a bad command line went on"; exit 1; }

# After "--" a name may start with "-".
printf 'x-1 -y\n' >"$work/text"
[[ "$("$bin/zelvor-cli" match -- '-y' "$work/text")" == $'4\t-y' ]]
echo "cli help: ok"
