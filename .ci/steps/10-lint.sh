#!/usr/bin/env bash
# Lint: qmllint over every QML module (the build's all_qmllint target, which
# lints each module's files against the type information the build
# generates), then the clang-format check of the C++ sources. The C++ itself
# builds with -Werror in the main build. About 2 minutes with a warm ccache.
set -euo pipefail
cd "$(dirname "$0")/../.."

missing=()
for p in clang-format-14 qt6-declarative-dev-tools; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}" \
        || { $SUDO apt-get update && $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"; }
fi

BUILD_DIR=build-lint
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
    -DOVRIN_UPDATE_FEED_ORIGIN= >/dev/null
# qmllint prints its findings and fails the target on any warning.
cmake --build "$BUILD_DIR" -j2 --target all_qmllint

bash scripts/format.sh --check
echo "lint: qmllint and clang-format clean"
