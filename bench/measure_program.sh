#!/usr/bin/env bash
# Measures the real program from outside: start-up against a Qt hello world, resident memory
# against an empty window of the main window's size, and the CPU share while playing a bright day
# (48 and 5,000 steps) at x256 with MIX open and the fake controller receiving the stream, against
# the floor window playing the same days in turn. Runs in its own loopback-only network namespace
# with its own X server; prints the machine's load before and after.
#
#   bench/measure_program.sh [BASELINE_PROGRAM] [benchmark options...]
#
# BASELINE_PROGRAM: an earlier build of the program (e.g. a copy of build/reefcanvas with the
# shipped files beside it), measured alternately with this build. BUILD_DIR (build), BENCH_ROUNDS
# (5) and BENCH_DAYS_PER_START (4) can be set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ $# -gt 0 ] && [ -x "$1" ]; then
  export BENCH_BASELINE_PROGRAM=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  shift
fi
inner='ip link set lo up 2>/dev/null || true; exec "$@"'
if [ "$(id -u)" = 0 ]; then
  jail=(unshare --net -- sh -c "$inner" jail)
else
  jail=(unshare --user --map-root-user --net -- sh -c "$inner" jail)
fi
echo "load before: $(uptime)"
"${jail[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/bench_program" "$@"
echo "load after: $(uptime)"
