#!/usr/bin/env bash
# Builds with a sanitizer, the window included, and runs its tests.
#   scripts/sanitize.sh [address|thread] [ctest arguments...]
# address (the default) means AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/,
# over every test; thread means ThreadSanitizer, in build-tsan/, over the suites whose code runs
# threads (collect, web, notice, cli, ui, app). $ZELVOR_SANITIZE_BUILD_DIR overrides the folder.
# Any report fails the test that caused it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-address}"
shift $(($# > 0 ? 1 : 0))
case "$kind" in
  address)
    build="$root/build-asan"
    suites=()
    export ASAN_OPTIONS="detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
  thread)
    build="$root/build-tsan"
    # The fake forum's own tests wait on 300 ms time-outs that ten times slower code misses.
    suites=(-L '^(collect|web|notice|cli|ui|app)$')
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
    ;;
  *)
    echo "用法: $0 [address|thread] [ctest 参数...]" >&2
    exit 2
    ;;
esac
build="${ZELVOR_SANITIZE_BUILD_DIR:-$build}"
export QT_QPA_PLATFORM=offscreen
bash "$root/scripts/deps.sh"
# -O1 and line tables only: the build takes half the time, and reports still name every line.
ZELVOR_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DZELVOR_GUI=ON -DZELVOR_BUILD_BENCH=OFF \
  -DZELVOR_SANITIZE="$kind" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "${suites[@]}" "$@"
