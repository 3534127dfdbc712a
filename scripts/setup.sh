#!/usr/bin/env bash
# Installs the Debian packages the project needs (as root or through sudo)
# and builds it into ./build. With --deps-only it installs them and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
deps_only=false
[ "${1:-}" = --deps-only ] && deps_only=true

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-declarative-dev qt6-tools-dev qt6-l10n-tools
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window
    qml6-module-qtquick-shapes qml6-module-qtquick-templates qml6-module-qtqml-workerscript
    qml6-module-qtquick-dialogs qml6-module-qttest qml6-module-qtqml-models
    libcpp-httplib-dev libbrotli-dev zlib1g-dev brotli libsodium-dev nlohmann-json3-dev minisign openssl dpkg-dev file
    xvfb xauth xdotool imagemagick openbox fonts-inter fonts-open-sans librsvg2-bin hyperfine curl help2man
    ccache
    at-spi2-core dbus-daemon dbus-x11 python3-gi gir1.2-atspi-2.0
    dunst
)

bash "$(dirname "$0")/apt-install.sh" "${PACKAGES[@]}"

$deps_only && exit 0

BUILD_DIR=${BUILD_DIR:-build}
# ccache keeps compiled objects between builds of any clone of the project:
# paths below the clone count as relative, so another folder hits the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# No run of this build may reach outside the machine: the update feed is off
# unless a loopback feed is configured explicitly.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
    -DOVRIN_UPDATE_FEED_ORIGIN="${OVRIN_UPDATE_FEED_ORIGIN:-}" -DOVRIN_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
