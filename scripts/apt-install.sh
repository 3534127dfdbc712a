#!/usr/bin/env bash
# Installs the named Debian packages that are not installed yet, and nothing
# when all are. Used by the set-up script and the CI steps.
#
#   scripts/apt-install.sh [--quiet] [--no-services] PACKAGE...
#
# --quiet        apt's own output goes to /dev/null (errors still end the run)
# --no-services  no package may start a service while it is installed (a
#                server that comes with a package would otherwise start and
#                listen beyond loopback); a policy-rc.d that is already there
#                is left as it is
#
# The package lists are refreshed only when an install fails without them,
# so a machine whose lists are current installs without going online twice.
set -euo pipefail

quiet=false
no_services=false
while (($#)); do
    case $1 in
        --quiet) quiet=true; shift ;;
        --no-services) no_services=true; shift ;;
        --) shift; break ;;
        -*) echo "apt-install: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
(($#)) || { echo "usage: apt-install.sh [--quiet] [--no-services] PACKAGE..." >&2; exit 2; }

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

guard=""
if $no_services && [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    guard=1
fi
trap '[ -z "$guard" ] || $SUDO rm -f /usr/sbin/policy-rc.d' EXIT

run() {
    if $quiet; then "$@" >/dev/null; else "$@"; fi
}
install() {
    run $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
}
echo "apt-install: installing ${missing[*]}" >&2
install || { run $SUDO apt-get -o DPkg::Lock::Timeout=300 update && install; }
