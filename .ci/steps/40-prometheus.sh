#!/usr/bin/env bash
# The exporter of ovrinctl checked by Prometheus itself: `promtool check
# metrics` on its text, Debian's real prometheus scraping /probe for three
# simulated nodes, the shipped rules' promtool unit tests, and the rules end
# to end with Debian's prometheus-alertmanager delivering to a webhook
# receiver. All of it on loopback, in a network namespace of its own with
# only `lo` when it can have one. About 1 minute with a warm ccache.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The packages must not start servers of their own (they would listen beyond loopback).
bash scripts/apt-install.sh --no-services prometheus prometheus-alertmanager

BUILD_DIR=build-prometheus
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache -DOVRIN_UPDATE_FEED_ORIGIN= -DOVRIN_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" --target tst_exporter tst_prometheus tst_alerts
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
# Here a missing prometheus, promtool or alertmanager is a failure, never a skip.
export OVRIN_REQUIRE_PROMETHEUS=1
tests=(ctest --test-dir "$BUILD_DIR" --output-on-failure -R '^(tst_(exporter|prometheus|alerts)|prometheus\..*)$')
if command -v ip >/dev/null && unshare --net true 2>/dev/null; then
    unshare --net sh -c 'ip link set lo up && exec "$@"' sh "${tests[@]}"
else
    "${tests[@]}"
fi
