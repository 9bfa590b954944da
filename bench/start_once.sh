#!/bin/sh
# Starts a benchmark program once for the test suite: every case at its shortest (one iteration
# where the case does not fix its count), in a network namespace of its own whose only network is
# loopback, so that its servers and sweeps meet no test's.
#
#   start_once.sh PROGRAM [benchmark options...]
inner='ip link set lo up 2>/dev/null || true; exec "$@" --benchmark_min_time=0'
if unshare --net -- true 2>/dev/null; then
  exec unshare --net -- sh -c "$inner" bench "$@"
fi
exec unshare --user --map-root-user --net -- sh -c "$inner" bench "$@"
