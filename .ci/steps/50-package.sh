#!/usr/bin/env bash
# The Debian packages (the desktop client and the headless ovrinctl), checked
# as a user on a fresh Debian 12 machine would meet them:
#  1. built (scripts/package.sh, with Debian's build flags) and checked by
#     lintian (no hardening tag either), hardening-check, desktop-file-validate
#     and appstreamcli; the metainfo's screenshots are made with ovrin-shot;
#  2. ovrinctl installed alone with apt-get into a minimal bookworm root file
#     system made by debootstrap, its dependencies coming from the Debian
#     archive alone: no Qt GUI, Qt Quick, QML or font package may come with
#     it; run there against the simulator, then purged;
#  3. both installed over an older version that had everything in the desktop
#     package (the files move to ovrinctl);
#  4. started there offscreen against the simulator, in a network namespace
#     of its own that has nothing but loopback (so the built-in preset's
#     private node address has no route at all); also with no ~/ovrin (first
#     start); ovrinctl --version;
#  5. the client removed while it runs, then both purged: nothing of them may
#     be left outside the users' homes, and the users' ~/ovrin/env.json stays
#     untouched.
# Any failed step stops the run. The root file system as debootstrap made it
# is kept in the build folder (PACKAGE_ROOT_CACHE) for the next run.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR=${PACKAGE_BUILD_DIR:-build-package}
PKG=ovrin-node-client
CTL=ovrinctl
# Loopback ports of the simulator inside the private network namespace, where
# every port is free.
NODE_PORT=19091
CONSOLE_PORT=18087
say() { echo "package: $*"; }
die() { echo "package: FAILED: $*" >&2; exit 1; }

# ---------------------------------------------------------------- isolated --
# The part that runs programs: re-entered through `unshare --net`, so the only
# network there is a loopback interface and no packet can leave the machine.
if [ "${1:-}" = --isolated ] || [ "${1:-}" = --isolated-ctl ]; then
    mode=$1 root=$2 log=$3 debfile=${4:-}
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

    # ovrinctl alone, as on a headless node: it reads the owner's env file and
    # gets the node's state from the simulator.
    if [ "$mode" = --isolated-ctl ]; then
        start_sim "$NODE_PORT" "$CONSOLE_PORT"
        env_points_at_sim /home/owner || die "/home/owner/ovrin/env.json does not point at the simulator"
        as_owner() { chroot --userspec=owner:owner "$root" env -i HOME=/home/owner LANG=C.UTF-8 PATH=/usr/bin:/bin timeout 60 "$@"; }
        version=$(as_owner ovrinctl --version) || die "ovrinctl --version failed"
        as_owner ovrinctl status >"$log/ctl-status.out" 2>"$log/ctl-status.err" ||
            die "the headless ovrinctl status failed: $(cat "$log/ctl-status.err")"
        sim_saw "$NODE_PORT" /api/v1/power/get/running/state || die "the simulator saw no get/running/state from ovrinctl"
        say "headless ovrinctl: $version; status read the simulator ($(wc -l <"$log/ctl-status.out") lines)"
        exit 0
    fi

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

    # 2. ovrinctl, from its own package.
    version=$(chroot --userspec=owner:owner "$root" env -i HOME=/home/owner PATH=/usr/bin:/bin ovrinctl --version)
    echo "$version" | grep -q '0\.0\.1' || die "ovrinctl --version said '$version'"
    say "ovrinctl --version: $version"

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
    in_root apt-get purge -y -o Dpkg::Use-Pty=0 "$PKG" "$CTL" >"$log/purge.log" 2>&1 || die "apt-get purge failed: $(cat "$log/purge.log")"
    exit 0
fi

# ------------------------------------------------------------------ set-up --
export DEBIAN_FRONTEND=noninteractive
# devscripts has hardening-check.
bash "$(dirname "$0")/../../scripts/apt-install.sh" --quiet \
    lintian devscripts desktop-file-utils appstream debootstrap curl iproute2 util-linux xz-utils

started=$SECONDS
built=$(BUILD_DIR=$BUILD_DIR bash scripts/package.sh)
deb=$(echo "$built" | grep "/${PKG}_[^/]*\.deb$" || true)
ctl_deb=$(echo "$built" | grep "/${CTL}_[^/]*\.deb$" || true)
[ -f "$deb" ] && [ -f "$ctl_deb" ] || die "scripts/package.sh did not make both packages: $built"
deb=$(realpath "$deb") ctl_deb=$(realpath "$ctl_deb")
say "built in $((SECONDS - started)) s"
for f in "$deb" "$ctl_deb"; do
    say "$(basename "$f"): $(stat -c %s "$f") bytes, installed size $(dpkg-deb -f "$f" Installed-Size) KiB"
    say "  Depends: $(dpkg-deb -f "$f" Depends)"
done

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
dpkg-deb -x "$ctl_deb" "$work/unpacked-ctl"
# The validators run with loopback only: none of them needs the network.
offline() { unshare --net "$@"; }
offline lintian --fail-on error,warning --display-info --show-overrides "$deb" "$ctl_deb" | tee "$work/log/lintian.log" ||
    die "lintian"
# Lintian reports missing hardening as information only; here it fails.
if grep -E '^[EWIXP]: [^ ]+: hardening-' "$work/log/lintian.log"; then die "lintian: a binary lacks hardening"; fi
# Every protection Debian 12's dpkg-buildflags gives. Its flags have no
# control-flow protection yet (later releases add it), and stack clash
# protection, also missing, is only reported as unknown.
offline hardening-check --nocfprotection "$work/unpacked/usr/bin/$PKG" "$work/unpacked-ctl/usr/bin/$CTL" |
    tee "$work/log/hardening-check.log" || die "hardening-check"
offline desktop-file-validate "$work/unpacked/usr/share/applications/com.ovrin.client.desktop" || die "desktop-file-validate"
offline appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/com.ovrin.client.metainfo.xml" || die "appstreamcli validate"
for f in "$work/unpacked/usr/bin/$PKG" "$work/unpacked-ctl/usr/bin/$CTL"; do
    if readelf -d "$f" | grep -qE 'RPATH|RUNPATH'; then die "$(basename "$f") has an RPATH"; fi
done
for f in "$deb" "$ctl_deb"; do
    for s in preinst postinst prerm postrm; do
        if dpkg-deb --ctrl-tarfile "$f" | tar -t | grep -qx "./$s"; then say "$(basename "$f"): maintainer script: $s"; fi
    done
done
say "lintian, hardening-check, desktop-file-validate and appstreamcli passed"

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

# An older version to be upgraded: one desktop package that also had
# ovrinctl's files, as before the split.
old=$work/old
dpkg-deb -R "$deb" "$old"
dpkg-deb -x "$ctl_deb" "$old"
dpkg-deb -e "$ctl_deb" "$work/old-ctl-control"
cat "$work/old-ctl-control/md5sums" >>"$old/DEBIAN/md5sums"
sed -i -e 's/^Version: .*/Version: 0.0.0/' -e "s/, $CTL ([^)]*)//" "$old/DEBIAN/control"
grep -q "$CTL" "$old/DEBIAN/control" && die "the older package still names $CTL"
mkdir -p "$root/tmp/pkg"
dpkg-deb --root-owner-group -b "$old" "$root/tmp/pkg/${PKG}_0.0.0_old.deb" >/dev/null
cp "$deb" "$ctl_deb" "$root/tmp/pkg/"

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
# files_left FILE-LIST: the paths of a purged package's list still there.
files_left() {
    local path
    while read -r path; do
        [ -e "$root$path" ] || [ -L "$root$path" ] || continue
        # A folder that other packages share (/usr/bin, /usr/share/icons/...) stays.
        if [ -d "$root$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
        echo "$path"
    done <"$1"
}

# The headless package alone: what it pulls in has nothing graphical.
t=$SECONDS
before_ctl=$(in_root dpkg-query -W -f '${Package}\n' | sort)
apt_step install-ctl install "./tmp/pkg/$(basename "$ctl_deb")"
pulled=$(comm -13 <(echo "$before_ctl") <(in_root dpkg-query -W -f '${Package}\n' | sort))
graphical=$(echo "$pulled" | grep -E '^(qml6?-|qt6-qpa|libqt6(gui|qml|quick|widgets|opengl|svg|waylandclient|xcb)|fonts-|libx11|libxcb|libgl(1|x|vnd)|libegl|libwayland)' || true)
[ -z "$graphical" ] || die "installing $CTL alone pulled in graphical packages: $(echo $graphical)"
say "$CTL installed alone in $((SECONDS - t)) s with $(echo "$pulled" | wc -l) packages, none graphical: $(echo $pulled)"
in_root dpkg-query -L "$CTL" >"$work/files-ctl"
BUILD_DIR=$BUILD_DIR unshare --net bash "$0" --isolated-ctl "$root" "$work/log" || die "the headless ovrinctl's run"
apt_step purge-ctl purge "$CTL"
apt_step autoremove-ctl autoremove --purge
left=$(files_left "$work/files-ctl")
[ -z "$left" ] || die "left after purging $CTL: $left"
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -ut "$debs" {} +

t=$SECONDS
apt_step install-old install "./tmp/pkg/${PKG}_0.0.0_old.deb"
# ovrinctl unpacked first, while the old package still owns its files (an
# order apt may choose too): it must take them over (Replaces) and have the
# old package upgraded with it (Breaks). The dependencies are all there.
in_root dpkg --auto-deconfigure -i "/tmp/pkg/$(basename "$ctl_deb")" "/tmp/pkg/$(basename "$deb")" >"$work/log/upgrade.log" 2>&1 ||
    die "upgrading with dpkg: $(tail -20 "$work/log/upgrade.log")"
if grep -E 'dpkg: (warning|error)' "$work/log/upgrade.log"; then die "the upgrade warned"; fi
for p in "$PKG" "$CTL"; do
    [ "$(in_root dpkg-query -W -f '${Version}' "$p")" = "$(dpkg-deb -f "$deb" Version)" ] || die "the upgrade did not install $p $(dpkg-deb -f "$deb" Version)"
done
say "installed 0.0.0 (one package), then $PKG and $CTL $(dpkg-deb -f "$deb" Version) over it, in $((SECONDS - t)) s ($(grep -c '^Unpacking' "$work/log/install-old.log") packages)"
in_root dpkg-query -L "$PKG" "$CTL" >"$work/files"
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -ut "$debs" {} +

# Run, first start, removal while running and purge, with loopback only.
BUILD_DIR=$BUILD_DIR unshare --net bash "$0" --isolated "$root" "$work/log" "$(basename "$deb")" || die "the installed client's runs"
for name in remove reinstall purge; do
    if grep -E '^(W|E): |dpkg: (warning|error)' "$work/log/$name.log"; then die "apt-get $name warned"; fi
done

# Nothing of the packages is left outside the users' homes.
for p in "$PKG" "$CTL"; do
    in_root dpkg-query -W "$p" >/dev/null 2>&1 && die "$p is still known to dpkg after the purge"
done
left=$(files_left "$work/files")
mapfile -t named < <(cd "$root" && find . -xdev -iname '*ovrin*' -not -path './home/*' -not -path './root/*' -not -path './tmp/*')
[ -z "$left" ] && [ ${#named[@]} -eq 0 ] || die "left after the purge: $left ${named[*]}"
[ "$(fingerprint)" = "$before" ] || die "a package step touched a user's ~/ovrin/env.json"
say "purged: nothing left outside the homes; ~/ovrin/env.json untouched"
remove_root
say "done in $((SECONDS - started)) s"
