#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (any undefined behaviour stops the test) in
# build-asan, with leak detection on. Only third-party noise is suppressed, in
# .ci/lsan.supp. Benchmarks are left out; -O1 keeps the build short. Each
# test may take three times its usual limit here.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DOVRIN_BUILD_BENCH=OFF -DOVRIN_TEST_TIMEOUT=900 -DOVRIN_UPDATE_FEED_ORIGIN= \
    -DOVRIN_WERROR=ON >/dev/null
# Tools run at build time (the asset table generator) are instrumented too.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$BUILD_DIR" -j"$(nproc)"

# Qt's libraries have no frame pointers: only the slow unwinder records whole
# allocation stacks, which the suppressions need to tell Qt's own caches apart.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The accessibility tests run the client on the X11 platform, where
# libxkbcommon-x11 copies names out of X server replies with strndup from counted
# buffers that have no terminating NUL: strict string checks report that as a
# heap overflow inside the library. Those tests run with strict string checks
# off; everything else keeps them.
BUILD_DIR="$BUILD_DIR" bash scripts/test.sh -E '^tst_a11y_'
ASAN_OPTIONS=${ASAN_OPTIONS/strict_string_checks=1/strict_string_checks=0} \
    BUILD_DIR="$BUILD_DIR" bash scripts/test.sh -R '^tst_a11y_'
