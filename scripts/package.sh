#!/usr/bin/env bash
# Builds the Debian packages into build-package/ (or $BUILD_DIR) and prints
# their paths, one a line: the desktop client (ovrin-node-client) and the
# headless terminal program and exporter (ovrinctl), which the desktop package
# depends on. The packages are built with OVRIN_PACKAGE_MANAGED and no feed:
# the package manager updates the installed programs, which make no update
# check of their own. Install them with
#   sudo apt install ./build-package/ovrin-node-client_*.deb ./build-package/ovrinctl_*.deb
# or, on a node without a display, ./build-package/ovrinctl_*.deb alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --deps-only

BUILD_DIR=${BUILD_DIR:-build-package}
# The compiler and linker flags a Debian package is built with, hardening
# included (stack protector, _FORTIFY_SOURCE, PIE, read-only relocations
# bound at start; Debian 12's dpkg-buildflags has no stack clash or
# control-flow protection yet). CMake reads no CPPFLAGS: the
# preprocessor's flags go with the compilers'. The build type None adds no
# optimisation flags of its own: dpkg-buildflags gives them. The flags are
# passed on the command line, not in the environment, which CMake reads only
# when it first configures a build folder.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)"
CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
    -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DOVRIN_PACKAGE_MANAGED=ON -DOVRIN_UPDATE_FEED_ORIGIN= \
    -DOVRIN_WERROR=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
rm -f "$BUILD_DIR"/*.deb
cmake --build "$BUILD_DIR" -j"$(nproc)" --target package >"$BUILD_DIR/package.log" 2>&1 || {
    tail -50 "$BUILD_DIR/package.log" >&2
    exit 1
}
ls "$PWD/$BUILD_DIR"/ovrin-node-client_*.deb "$PWD/$BUILD_DIR"/ovrinctl_*.deb
