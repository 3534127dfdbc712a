#!/usr/bin/env bash
# Runs the client against the loopback simulator of both services, with a
# temporary HOME whose ovrin/env.json points at the simulator. With a display
# it opens the window; without one it renders every screen to PNG files and
# prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BIN="$BUILD_DIR/bin"

# A loopback origin: http(s) on 127.x.x.x, [::1] or localhost.
is_loopback() { [[ "$1" =~ ^https?://(127\.[0-9]+\.[0-9]+\.[0-9]+|\[::1\]|localhost)(:[0-9]+)?(/.*)?$ ]]; }

# The demo never reaches beyond the machine: a build whose update check
# would ask a feed elsewhere is refused before anything starts.
feed=$(sed -n 's/^OVRIN_UPDATE_FEED_ORIGIN:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    echo "run-demo: no build in $BUILD_DIR (run scripts/setup.sh first)" >&2
    exit 1
fi
if [ -n "$feed" ] && ! is_loopback "$feed"; then
    echo "run-demo: refusing to start: the build's update feed is $feed; the demo needs it empty or on loopback" >&2
    echo "          (configure with -DOVRIN_UPDATE_FEED_ORIGIN= as scripts/setup.sh does)" >&2
    exit 1
fi

work=$(mktemp -d)
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work/home"; }
trap cleanup EXIT

"$BIN/ovrin-sim" --node-port 0 --console-port 0 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^console ' "$work/sim.out" 2>/dev/null && break
    sleep 0.1
done
node=$(awk '$1=="node"{print $2}' "$work/sim.out")
console=$(awk '$1=="console"{print $2}' "$work/sim.out")
if [ -z "$node" ] || [ -z "$console" ]; then
    echo "the simulator did not start:" >&2
    cat "$work/sim.err" >&2
    exit 1
fi
if ! is_loopback "$node" || ! is_loopback "$console"; then
    echo "run-demo: the simulator is not on loopback: node $node, console $console" >&2
    exit 1
fi
echo "simulator: node $node, console $console"

routes=(/WorkItem /Dashboard /Dashboard/WorkloadStatistics /Dashboard/TaskBenefitStatistics
        /AccountManage /AccountManage/AddAccount /HardwareInformation
        /HardwareInformation/AllGPUInformation /SystemSettings)

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    home="$work/home"
    mkdir -p "$home/ovrin"
    printf '{"console_api":{"target":"%s","path":"/public/api/"},"local_api":{"target":"%s","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}}' \
        "$console" "$node" >"$home/ovrin/env.json"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$BIN/ovrin-node-client"
else
    out=${SHOT_DIR:-$PWD/screenshots}
    mkdir -p "$out"
    "$BIN/ovrin-shot" --node "$node" --console "$console" --out-dir "$out" "${routes[@]}"
    # The detail screen of the first account the simulator lists.
    account=$(curl -s "$node/api/v1/power/list/benefit/acc" 2>/dev/null | sed -n 's/.*"data":\["\([^"]*\)".*/\1/p' || true)
    if [ -n "$account" ]; then
        "$BIN/ovrin-shot" --node "$node" --console "$console" --out-dir "$out" "/AccountManage/$account"
    fi
fi
