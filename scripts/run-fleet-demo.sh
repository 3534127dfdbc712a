#!/usr/bin/env bash
# A fleet on one machine: three simulated nodes, one `ovrinctl serve-metrics`
# exporter and Debian's real Prometheus scraping them through /probe. All of
# it listens on 127.0.0.1 only and runs in a temporary HOME; it stops on
# Ctrl-C, or by itself after DEMO_SECONDS (default 3600).
#
#   bash scripts/setup.sh && bash scripts/run-fleet-demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_LEFT=${DEMO_SECONDS:-3600}

die() { echo "run-fleet-demo: $*" >&2; exit 1; }

if ! command -v prometheus >/dev/null; then
    echo "run-fleet-demo: installing Debian's prometheus (its own server is not started)"
    bash "$(dirname "$0")/apt-install.sh" --no-services prometheus || die "cannot install prometheus"
fi
cmake --build "$BUILD_DIR" --target ovrinctl ovrin-sim >/dev/null || die "build failed (run scripts/setup.sh first)"
CTL=$BUILD_DIR/bin/ovrinctl
SIM=$BUILD_DIR/bin/ovrin-sim

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ovrin-fleet.XXXXXX")
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

# Three nodes, each with its own console, ports and data.
"$SIM" --nodes 3 --seed 7 >"$WORK/sim.out" 2>"$WORK/sim.err" &
PIDS+=($!)
for _ in $(seq 100); do [ "$(grep -c '^console ' "$WORK/sim.out" 2>/dev/null)" = 3 ] && break; sleep 0.1; done
[ "$(grep -c '^console ' "$WORK/sim.out")" = 3 ] || die "the simulator did not start: $(cat "$WORK/sim.err")"
mapfile -t NODES < <(awk '/^node /{print $2}' "$WORK/sim.out")
CONSOLE=$(awk '/^console /{print $2; exit}' "$WORK/sim.out")
for origin in "${NODES[@]}" "$CONSOLE"; do
    [[ $origin == http://127.0.0.1:* ]] || die "not a loopback origin: $origin"
done

# A temporary HOME whose env file points at the first node and its console;
# the exporter takes the console from it for the reward figures.
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME/ovrin" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$CTL" env set-node "${NODES[0]}" >/dev/null
"$CTL" env set-console "$CONSOLE" >/dev/null

"$CTL" serve-metrics --listen 127.0.0.1:0 2>"$WORK/exporter.err" &
PIDS+=($!)
for _ in $(seq 100); do grep -q 'serving metrics on' "$WORK/exporter.err" && break; sleep 0.1; done
EXPORTER=$(sed -nE 's/.*serving metrics on http:\/\/(127\.0\.0\.1:[0-9]+).*/\1/p' "$WORK/exporter.err")
[ -n "$EXPORTER" ] || die "the exporter did not start: $(cat "$WORK/exporter.err")"

# A free loopback port for Prometheus.
PROM_PORT=""
for p in $(seq 19090 19190); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then PROM_PORT=$p; break; fi
done
[ -n "$PROM_PORT" ] || die "no free port for Prometheus"
targets=$(printf "'%s'," "${NODES[@]}")
cat >"$WORK/prometheus.yml" <<YML
global:
  scrape_interval: 5s
  scrape_timeout: 4s
scrape_configs:
  - job_name: ovrin
    metrics_path: /probe
    static_configs:
      - targets: [${targets%,}]
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - source_labels: [__param_target]
        target_label: instance
      - target_label: __address__
        replacement: $EXPORTER
YML
prometheus --config.file="$WORK/prometheus.yml" --storage.tsdb.path="$WORK/data" \
    --web.listen-address="127.0.0.1:$PROM_PORT" --log.level=warn >"$WORK/prometheus.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 300); do curl -fs "http://127.0.0.1:$PROM_PORT/-/ready" >/dev/null 2>&1 && break; sleep 0.1; done
curl -fs "http://127.0.0.1:$PROM_PORT/-/ready" >/dev/null || die "Prometheus did not start: $(tail -5 "$WORK/prometheus.log")"

echo "Nodes:      ${NODES[*]}"
echo "Exporter:   http://$EXPORTER/probe?target=${NODES[0]}"
echo "Prometheus: http://127.0.0.1:$PROM_PORT"
echo "Try:        http://127.0.0.1:$PROM_PORT/graph?g0.expr=ovrin_gpu_temperature_celsius"
echo "            HOME=$HOME $CTL status"

# The first scrapes, as Prometheus sees them.
for _ in $(seq 60); do
    up=$(curl -fs "http://127.0.0.1:$PROM_PORT/api/v1/query?query=sum(ovrin_up)" | sed -nE 's/.*"value":\[[^,]*,"([0-9.]+)".*/\1/p')
    [ "${up:-0}" = 3 ] && break
    sleep 1
done
echo "ovrin_up summed over the fleet: ${up:-none yet} (3 when every node answers)"
echo "Running for ${SECONDS_LEFT} s; Ctrl-C stops everything."
sleep "$SECONDS_LEFT" &
PIDS+=($!)
wait $!
