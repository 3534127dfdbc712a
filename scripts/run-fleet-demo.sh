#!/usr/bin/env bash
# A fleet on one machine: three simulated nodes, one `ovrinctl serve-metrics`
# exporter, Debian's real Prometheus scraping them through /probe with the
# shipped rules (docs/prometheus-rules.yml), and Debian's Alertmanager
# delivering to a small webhook receiver that prints each alert here as a
# line of JSON. All of it listens on 127.0.0.1 only and runs in a temporary
# HOME; it stops on Ctrl-C, or by itself after DEMO_SECONDS (default 3600).
# DEMO_ALERT_WAIT (default 30s) replaces most rules' waits (`for`), so that a
# failing node shows its alert soon; the script prints how to fail one.
#
#   bash scripts/setup.sh && bash scripts/run-fleet-demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_LEFT=${DEMO_SECONDS:-3600}
ALERT_WAIT=${DEMO_ALERT_WAIT:-30s}

die() { echo "run-fleet-demo: $*" >&2; exit 1; }
[[ $ALERT_WAIT =~ ^[0-9]+[smh]$ ]] || die "DEMO_ALERT_WAIT wants a duration such as 30s, not '$ALERT_WAIT'"

if ! command -v prometheus >/dev/null || ! command -v prometheus-alertmanager >/dev/null; then
    echo "run-fleet-demo: installing Debian's prometheus and prometheus-alertmanager (their own servers are not started)"
    bash "$(dirname "$0")/apt-install.sh" --no-services prometheus prometheus-alertmanager \
        || die "cannot install prometheus and prometheus-alertmanager"
fi
command -v python3 >/dev/null || die "the alert receiver needs python3"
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

# The webhook receiver: one line of JSON per alert, on this terminal.
python3 tools/alerts/alert-receiver.py 2>"$WORK/receiver.err" &
PIDS+=($!)
for _ in $(seq 100); do grep -q 'receiving alerts on' "$WORK/receiver.err" && break; sleep 0.1; done
RECEIVER=$(sed -nE 's/.*receiving alerts on (http:\/\/127\.0\.0\.1:[0-9]+\/alerts).*/\1/p' "$WORK/receiver.err")
[ -n "$RECEIVER" ] || die "the alert receiver did not start: $(cat "$WORK/receiver.err")"

# Free loopback ports for Prometheus and Alertmanager.
free_port() {
    for p in $(seq "$1" "$(($1 + 100))"); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
    done
}
PROM_PORT=$(free_port 19090)
AM_PORT=$(free_port 19290)
[ -n "$PROM_PORT" ] && [ -n "$AM_PORT" ] || die "no free port for Prometheus or Alertmanager"

cat >"$WORK/alertmanager.yml" <<YML
route:
  receiver: demo
  group_by: [alertname, instance]
  group_wait: 5s
  group_interval: 10s
  repeat_interval: 1h
receivers:
  - name: demo
    webhook_configs:
      - url: $RECEIVER
        send_resolved: true
YML
# No cluster listener: it would listen on every address.
prometheus-alertmanager --config.file="$WORK/alertmanager.yml" --storage.path="$WORK/am" \
    --web.listen-address="127.0.0.1:$AM_PORT" --cluster.listen-address= --log.level=warn \
    >"$WORK/alertmanager.log" 2>&1 &
PIDS+=($!)

# The shipped rules, their waits replaced for the demo; the hour without a
# completed task keeps its own, as a young fleet has no such hour yet.
awk -v wait="$ALERT_WAIT" '
    /^[[:space:]]*- alert:/ { name = $3 }
    /^[[:space:]]+for:/ && name != "OvrinNodeNoCompletedTasks" { sub(/for:.*/, "for: " wait) }
    { print }' docs/prometheus-rules.yml >"$WORK/rules.yml"

targets=$(printf "'%s'," "${NODES[@]}")
cat >"$WORK/prometheus.yml" <<YML
global:
  scrape_interval: 5s
  scrape_timeout: 4s
  evaluation_interval: 5s
rule_files: ['$WORK/rules.yml']
alerting:
  alertmanagers:
    - static_configs:
        - targets: ['127.0.0.1:$AM_PORT']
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
      - target_label: exporter
        replacement: $EXPORTER
YML
prometheus --config.file="$WORK/prometheus.yml" --storage.tsdb.path="$WORK/data" \
    --web.listen-address="127.0.0.1:$PROM_PORT" --log.level=warn >"$WORK/prometheus.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 300); do curl -fs "http://127.0.0.1:$PROM_PORT/-/ready" >/dev/null 2>&1 && break; sleep 0.1; done
curl -fs "http://127.0.0.1:$PROM_PORT/-/ready" >/dev/null || die "Prometheus did not start: $(tail -5 "$WORK/prometheus.log")"

echo "Nodes:      ${NODES[*]}"
echo "Exporter:   http://$EXPORTER/probe?target=${NODES[0]}"
echo "Prometheus: http://127.0.0.1:$PROM_PORT   (its alerts: http://127.0.0.1:$PROM_PORT/alerts)"
echo "Alerts:     Alertmanager http://127.0.0.1:$AM_PORT delivers to $RECEIVER; printed below"
echo "Fail a node: curl -d '{\"operation\":\"*\",\"kind\":\"http500Html\"}' ${NODES[1]}/__sim/fault"
echo "            (its OvrinNodeDown comes after $ALERT_WAIT); back: curl -X POST ${NODES[1]}/__sim/reset"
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
