#!/usr/bin/env bash
# The exporter of ovrinctl checked by Prometheus itself: `promtool check
# metrics` on its text, and Debian's real prometheus scraping /probe for three
# simulated nodes, all on loopback. About 2 minutes with a warm ccache.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The package must not start a server of its own (it would listen beyond loopback).
bash scripts/apt-install.sh --no-services prometheus

BUILD_DIR=build-prometheus
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache -DOVRIN_UPDATE_FEED_ORIGIN= >/dev/null
cmake --build "$BUILD_DIR" --target tst_exporter tst_prometheus
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
# Here a missing prometheus or promtool is a failure, never a skip.
OVRIN_REQUIRE_PROMETHEUS=1 ctest --test-dir "$BUILD_DIR" --output-on-failure -R '^tst_(exporter|prometheus)$'
