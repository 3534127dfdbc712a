#!/usr/bin/env bash
# The Debian package, checked as a user on a fresh Debian 12 machine would
# meet it:
#  1. built (scripts/package.sh) and checked by lintian, desktop-file-validate
#     and appstreamcli; the metainfo's screenshots are made with ovrin-shot;
#  2. installed with apt-get into a minimal bookworm root file system made by
#     debootstrap, its dependencies coming from the Debian archive alone,
#     first an older version, then this one over it;
#  3. started there offscreen against the simulator, in a network namespace
#     of its own that has nothing but loopback (so the built-in preset's
#     private node address has no route at all); also with no ~/ovrin (first
#     start); ovrinctl --version where the package has it;
#  4. removed while it runs, then purged: nothing of it may be left outside
#     the users' homes, and the users' ~/ovrin/env.json stays untouched.
# Any failed step stops the run. The root file system as debootstrap made it
# is kept in the build folder (PACKAGE_ROOT_CACHE) for the next run.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR=${PACKAGE_BUILD_DIR:-build-package}
PKG=ovrin-node-client
# Loopback ports of the simulator inside the private network namespace, where
# every port is free.
NODE_PORT=19091
CONSOLE_PORT=18087
say() { echo "package: $*"; }
die() { echo "package: FAILED: $*" >&2; exit 1; }

# ---------------------------------------------------------------- isolated --
# The part that runs programs: re-entered through `unshare --net`, so the only
# network there is a loopback interface and no packet can leave the machine.
if [ "${1:-}" = --isolated ]; then
    root=$2 log=$3 debfile=$4
    ip link set lo up
    # The private address of the built-in preset must be unreachable here.
    if ip route get 192.168.1.102 >/dev/null 2>&1; then
        die "the private network namespace has a route beyond loopback"
    fi

    in_root() { chroot "$root" "$@"; }
    pids=()
    stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
    trap stop_all EXIT

    # wait_for SECONDS DESCRIPTION COMMAND...: until COMMAND succeeds.
    wait_for() {
        local seconds=$1 what=$2
        shift 2
        local end=$((SECONDS + seconds))
        until "$@" >/dev/null 2>&1; do
            [ $SECONDS -lt $end ] || return 1
            sleep 0.2
        done
    }
    sim_requests() { curl -sf "http://127.0.0.1:$1/__sim/requests"; }
    sim_saw() { sim_requests "$1" | grep -q "\"path\":\"$2\""; }

    start_sim() { # start_sim NODE_PORT CONSOLE_PORT
        "$BUILD_DIR/bin/ovrin-sim" --node-port "$1" --console-port "$2" >"$log/sim-$1.out" 2>"$log/sim-$1.err" &
        pids+=($!)
        wait_for 20 "simulator" grep -q '^console ' "$log/sim-$1.out" || die "the simulator did not start: $(cat "$log/sim-$1.err")"
    }
    # start_client USER LOGNAME: the installed client, offscreen, as USER
    # with HOME=/home/USER; its process id goes to $client.
    start_client() {
        local user=$1 name=$2
        in_root install -d -m 0700 -o "$user" -g "$user" "/tmp/xdg-$user"
        chroot --userspec="$user:$user" "$root" env -i HOME="/home/$user" USER="$user" LANG=C.UTF-8 \
            PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
            QT_FORCE_STDERR_LOGGING=1 QT_LOGGING_RULES="ovrin.update.debug=true" XDG_RUNTIME_DIR="/tmp/xdg-$user" \
            timeout 120 ovrin-node-client >"$log/$name.out" 2>"$log/$name.err" &
        client=$!
        pids+=("$client")
    }
    stop_client() {
        kill "$client" 2>/dev/null || true
        wait "$client" 2>/dev/null || true
    }
    env_points_at_sim() { # env_points_at_sim HOME: every origin in env.json is the simulator's
        local file="$root/$1/ovrin/env.json" targets
        [ -f "$file" ] || return 1
        targets=$(grep -o '"target":"[^"]*"' "$file" | sed 's/"target":"//; s/"$//' | grep -v '^$' | sort -u)
        [ "$targets" = "$(printf 'http://127.0.0.1:%s\nhttp://127.0.0.1:%s' "$CONSOLE_PORT" "$NODE_PORT" | sort)" ]
    }

    # 1. The installed client against the simulator: it reaches its first
    #    screen (the Work Item screen's running state arrives) and its
    #    requests arrive at the simulator. The env file is checked first.
    start_sim "$NODE_PORT" "$CONSOLE_PORT"
    env_points_at_sim /home/owner || die "/home/owner/ovrin/env.json does not point at the simulator"
    start_client owner run
    wait_for 60 "first screen" grep -q 'runningState res' "$log/run.err" ||
        die "the installed client did not reach its first screen: $(tail -20 "$log/run.err")"
    wait_for 20 "request" sim_saw "$NODE_PORT" /api/v1/power/get/running/state ||
        die "the simulator saw no get/running/state"
    # A QML module missing from Depends shows as a type the engine could
    # not load; the page may still come up without it, so look for it.
    ! grep -E 'is not installed|Type [A-Za-z]+ unavailable|module .* plugin .* not found' "$log/run.err" ||
        die "the installed client could not load every QML type: a QML module is missing from Depends"
    grep -q "no update check: updates come from the system's package manager" "$log/run.err" ||
        die "the packaged client did not leave the update to the package manager"
    say "installed client reached its first screen; the simulator counted $(sim_requests "$NODE_PORT" | grep -o '"count":[0-9]*' | cut -d: -f2) node requests"
    stop_client

    # 2. ovrinctl, where the package has it.
    if [ -x "$root/usr/bin/ovrinctl" ]; then
        version=$(chroot --userspec=owner:owner "$root" env -i HOME=/home/owner PATH=/usr/bin:/bin ovrinctl --version)
        echo "$version" | grep -q '0\.0\.1' || die "ovrinctl --version said '$version'"
        say "ovrinctl --version: $version"
    else
        say "the package has no ovrinctl"
    fi

    # 3. First start: no ~/ovrin. The built-in preset is in force: the Work
    #    Item screen asks the preset's node address, which has no route in
    #    this namespace, so its requests fail and are logged, and nothing is
    #    sent. The folder is made, empty.
    [ ! -e "$root/home/fresh/ovrin" ] || die "/home/fresh/ovrin exists before the first start"
    start_client fresh first
    wait_for 60 "first screen" grep -q 'runningState in' "$log/first.err" ||
        die "the first start did not reach its first screen: $(tail -20 "$log/first.err")"
    wait_for 30 "failed request" grep -q 'Error:' "$log/first.err" ||
        die "the first start's node requests neither failed nor arrived: $(tail -20 "$log/first.err")"
    wait_for 20 "ovrin folder" test -d "$root/home/fresh/ovrin" || die "the first start made no ~/ovrin"
    [ -z "$(ls -A "$root/home/fresh/ovrin")" ] || die "the first start wrote into ~/ovrin: $(ls -A "$root/home/fresh/ovrin")"
    if grep -q 'readTextFile env error' "$log/first.err"; then die "the first start logged an env error"; fi
    kill -0 "$client" 2>/dev/null || die "the client ended after its failed requests"
    say "first start: ~/ovrin made empty, the preset's unreachable node requests failed and were logged"
    stop_client

    # 4. Removed while it runs: the package tools report no error, the
    #    running program goes on until it is ended. Then installed again
    #    (its dependencies are all there) and purged.
    start_client owner running
    wait_for 60 "first screen" grep -q 'runningState res' "$log/running.err" || die "the client did not start before the removal"
    in_root apt-get remove -y -o Dpkg::Use-Pty=0 "$PKG" >"$log/remove.log" 2>&1 || die "apt-get remove failed: $(cat "$log/remove.log")"
    kill -0 "$client" 2>/dev/null || die "the running client ended when the package was removed"
    stop_client
    in_root apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 "./tmp/pkg/$debfile" >"$log/reinstall.log" 2>&1 ||
        die "installing again failed: $(cat "$log/reinstall.log")"
    in_root apt-get purge -y -o Dpkg::Use-Pty=0 "$PKG" >"$log/purge.log" 2>&1 || die "apt-get purge failed: $(cat "$log/purge.log")"
    exit 0
fi

# ------------------------------------------------------------------ set-up --
export DEBIAN_FRONTEND=noninteractive
bash "$(dirname "$0")/../../scripts/apt-install.sh" --quiet \
    lintian desktop-file-utils appstream debootstrap curl iproute2 util-linux xz-utils

started=$SECONDS
deb=$(BUILD_DIR=$BUILD_DIR bash scripts/package.sh | tail -1)
[ -f "$deb" ] || die "scripts/package.sh made no package"
deb=$(realpath "$deb")
say "built $(basename "$deb") in $((SECONDS - started)) s: $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
say "Depends: $(dpkg-deb -f "$deb" Depends)"

work=$(realpath "$BUILD_DIR")/package-check
root=$work/root
unmount_root() {
    if mountpoint -q "$root/proc" 2>/dev/null; then umount "$root/proc" || umount -l "$root/proc"; fi
}
# The root is removed only when nothing is mounted below it any more.
remove_root() {
    unmount_root
    if grep -q " $root/" /proc/mounts; then die "still mounted below $root; not removing it"; fi
    rm -rf "$root"
}
trap unmount_root EXIT
[ -d "$root" ] && remove_root
rm -rf "$work"
mkdir -p "$work/log" "$work/unpacked"

# --------------------------------------------------------- static checks --
dpkg-deb -x "$deb" "$work/unpacked"
lintian --fail-on error,warning --display-info --show-overrides "$deb" | tee "$work/log/lintian.log" ||
    die "lintian"
desktop-file-validate "$work/unpacked/usr/share/applications/com.ovrin.client.desktop" || die "desktop-file-validate"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/com.ovrin.client.metainfo.xml" || die "appstreamcli validate"
if readelf -d "$work/unpacked/usr/bin/$PKG" | grep -qE 'RPATH|RUNPATH'; then die "the client has an RPATH"; fi
for s in preinst postinst prerm postrm; do
    if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx "./$s"; then say "maintainer script: $s"; fi
done
say "lintian, desktop-file-validate and appstreamcli passed"

# The metainfo's screenshots, made by the project's screenshot tool, to be
# published under the URLs the metainfo names.
shots=$(realpath "$BUILD_DIR")/screenshots
rm -rf "$shots" && mkdir -p "$shots"
mapfile -t wanted < <(grep -o 'screenshots/[^<]*\.png' resources/com.ovrin.client.metainfo.xml | sed 's|.*/||')
routes=()
for f in "${wanted[@]}"; do routes+=("/${f%-*}"); done
unshare --net bash -c '
    set -euo pipefail
    ip link set lo up
    "$1/bin/ovrin-sim" --node-port 19091 --console-port 18087 >"$2/shot-sim.out" 2>&1 &
    sim=$!
    trap "kill $sim" EXIT
    for _ in $(seq 100); do grep -q "^console " "$2/shot-sim.out" && break; sleep 0.2; done
    "$1/bin/ovrin-shot" --size 1600x900 --node http://127.0.0.1:19091 --console http://127.0.0.1:18087 \
        --out-dir "$3" "${@:4}" >"$2/shot.log" 2>&1
' _ "$BUILD_DIR" "$work/log" "$shots" "${routes[@]}" || die "ovrin-shot: $(tail -20 "$work/log/shot.log")"
for f in "${wanted[@]}"; do [ -s "$shots/$f" ] || die "no screenshot $f"; done
say "screenshots for the metainfo in $shots: ${wanted[*]}"

# ------------------------------------------------------ the root system --
# The mirror this machine's apt uses for bookworm.
mirror=$(awk '/^URIs:/{u=$2} /^Suites:/{for(i=2;i<=NF;i++) if($i=="bookworm") print u}' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1=="deb" && $3=="bookworm"{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
[ -n "$mirror" ] || die "found no bookworm mirror in /etc/apt/sources.list*"
cache=${PACKAGE_ROOT_CACHE:-$(realpath "$BUILD_DIR")/bookworm-minbase.tar}
if [ ! -s "$cache" ]; then
    t=$SECONDS
    mkdir -p "$work/debs"
    debootstrap --variant=minbase --cache-dir="$work/debs" bookworm "$root" "$mirror" >"$work/log/debootstrap.log" 2>&1 ||
        die "debootstrap: $(tail -5 "$work/log/debootstrap.log")"
    # Like this machine's apt: the archive may be a dated snapshot.
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99check-valid-until"
    # A root that lives for one check needs no sync after every file.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
    chroot "$root" apt-get update >"$work/log/apt-update.log" 2>&1 || die "apt-get update in the root"
    chroot "$root" apt-get clean
    tar -C "$root" -cf "$cache.part" . && mv "$cache.part" "$cache"
    rm -rf "$work/debs"
    say "debootstrap from $mirror: $((SECONDS - t)) s"
else
    mkdir -p "$root" && tar -C "$root" -xf "$cache"
    # The archive moves on: a cached root reads its lists afresh.
    chroot "$root" apt-get update >"$work/log/apt-update.log" 2>&1 || die "apt-get update in the root"
    say "root file system from $cache"
fi
# debootstrap made the device nodes; only /proc is mounted.
mount -t proc proc "$root/proc"
in_root() { chroot "$root" "$@"; }

# Users whose env.json the package must never touch: the owner's points at
# the simulator; root has one too; "fresh" has no ~/ovrin at all.
in_root useradd -m owner
in_root useradd -m fresh
env_json=$(printf '{"console_api":{"target":"http://127.0.0.1:%s","path":"/public/api/"},"local_api":{"target":"http://127.0.0.1:%s","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}}' "$CONSOLE_PORT" "$NODE_PORT")
for home in home/owner root; do
    mkdir -p "$root/$home/ovrin"
    printf '%s' "$env_json" >"$root/$home/ovrin/env.json"
done
chroot "$root" chown -R owner:owner /home/owner/ovrin
fingerprint() { (cd "$root" && stat -c '%n %i %s %Y %a %U' home/owner/ovrin/env.json root/ovrin/env.json && sha256sum home/owner/ovrin/env.json root/ovrin/env.json); }
before=$(fingerprint)

# An older version of the same package, to be upgraded.
old=$work/old
dpkg-deb -R "$deb" "$old"
sed -i 's/^Version: .*/Version: 0.0.0/' "$old/DEBIAN/control"
mkdir -p "$root/tmp/pkg"
dpkg-deb --root-owner-group -b "$old" "$root/tmp/pkg/${PKG}_0.0.0_old.deb" >/dev/null
cp "$deb" "$root/tmp/pkg/"

# apt-get must succeed and neither apt nor dpkg may warn.
apt_step() { # apt_step NAME ARGS...
    local name=$1
    shift
    in_root apt-get -y --no-install-recommends -o Dpkg::Use-Pty=0 "$@" >"$work/log/$name.log" 2>&1 || die "apt-get $*: $(tail -20 "$work/log/$name.log")"
    if grep -E '^(W|E): |dpkg: (warning|error)' "$work/log/$name.log"; then die "apt-get $* warned"; fi
}
# Packages downloaded by an earlier run are offered to apt again.
debs=$(realpath "$BUILD_DIR")/apt-archives
mkdir -p "$debs"
find "$debs" -name '*.deb' -exec cp -t "$root/var/cache/apt/archives/" {} +
t=$SECONDS
apt_step install-old install "./tmp/pkg/${PKG}_0.0.0_old.deb"
apt_step upgrade install "./tmp/pkg/$(basename "$deb")"
[ "$(in_root dpkg-query -W -f '${Version}' "$PKG")" = "$(dpkg-deb -f "$deb" Version)" ] || die "the upgrade did not install $(dpkg-deb -f "$deb" Version)"
say "installed 0.0.0, then $(dpkg-deb -f "$deb" Version) over it, in $((SECONDS - t)) s ($(grep -c '^Unpacking' "$work/log/install-old.log") packages)"
in_root dpkg-query -L "$PKG" >"$work/files"
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -ut "$debs" {} +

# Run, first start, removal while running and purge, with loopback only.
BUILD_DIR=$BUILD_DIR unshare --net bash "$0" --isolated "$root" "$work/log" "$(basename "$deb")" || die "the installed client's runs"
for name in remove reinstall purge; do
    if grep -E '^(W|E): |dpkg: (warning|error)' "$work/log/$name.log"; then die "apt-get $name warned"; fi
done

# Nothing of the package is left outside the users' homes.
in_root dpkg-query -W "$PKG" >/dev/null 2>&1 && die "the package is still known to dpkg after the purge"
left=()
while read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || continue
    # A folder that other packages share (/usr/bin, /usr/share/icons/...) stays.
    if [ -d "$root$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
    left+=("$path")
done <"$work/files"
mapfile -t named < <(cd "$root" && find . -xdev -iname '*ovrin*' -not -path './home/*' -not -path './root/*' -not -path './tmp/*')
[ ${#left[@]} -eq 0 ] && [ ${#named[@]} -eq 0 ] || die "left after the purge: ${left[*]} ${named[*]}"
[ "$(fingerprint)" = "$before" ] || die "a package step touched a user's ~/ovrin/env.json"
say "purged: nothing left outside the homes; ~/ovrin/env.json untouched"
remove_root
say "done in $((SECONDS - started)) s"
