#!/usr/bin/env bash
# Builds the Debian package of the client into build-package/ (or $BUILD_DIR)
# and prints its path. The package is built with OVRIN_PACKAGE_MANAGED and no
# feed: the package manager updates the installed program, which makes no
# update check of its own. Install it with
#   sudo apt install ./build-package/ovrin-node-client_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --deps-only

BUILD_DIR=${BUILD_DIR:-build-package}
# Debian's linker hardening (read-only relocations, bound at start). The
# compiler flags stay the project's own, so that the objects are the ones the
# test build made and come from ccache.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export LDFLAGS
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DOVRIN_PACKAGE_MANAGED=ON -DOVRIN_UPDATE_FEED_ORIGIN= \
    -DOVRIN_WERROR=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target package >"$BUILD_DIR/package.log" 2>&1 || {
    tail -50 "$BUILD_DIR/package.log" >&2
    exit 1
}
ls "$PWD/$BUILD_DIR"/ovrin-node-client_*.deb
