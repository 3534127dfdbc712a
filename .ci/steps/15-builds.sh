#!/usr/bin/env bash
# The build types and compilers beside the main build (GCC, RelWithDebInfo):
# everything (programs, tests, benchmarks) is built with -Werror, so that a
# warning that only another optimisation level or compiler sees fails here and
# not in a distribution's build. Nothing is run; each build has its folder
# build-<compiler>-<type>. By default a GCC Release build (-O3: the
# optimiser's flow warnings) and a clang Debug build (clang's own front-end
# warnings, which do not depend on the optimisation level); BUILD_MATRIX names
# others, e.g.
#   BUILD_MATRIX="gcc:Debug gcc:MinSizeRel clang:Release clang:RelWithDebInfo" .ci/steps/15-builds.sh
# "clang" is Debian's clang-14 (CLANG_VERSION=16 takes the fuzz builds' one).
set -euo pipefail
cd "$(dirname "$0")/../.."

matrix=${BUILD_MATRIX:-gcc:Release clang:Debug}
clang_version=${CLANG_VERSION:-14}
jobs=${BUILD_JOBS:-$(nproc)}
case " $matrix " in *" clang:"*) bash scripts/apt-install.sh --quiet "clang-$clang_version" ;; esac

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
for entry in $matrix; do
    compiler=${entry%%:*} type=${entry#*:}
    case $compiler in
        gcc) cc=gcc cxx=g++ ;;
        clang) cc=clang-$clang_version cxx=clang++-$clang_version ;;
        *) echo "builds: unknown compiler '$compiler' in '$entry'" >&2; exit 2 ;;
    esac
    dir=build-$compiler-${type,,}
    t=$SECONDS
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DOVRIN_UPDATE_FEED_ORIGIN= -DOVRIN_WERROR=ON >/dev/null
    if ! cmake --build "$dir" -j"$jobs" >"$dir/build.log" 2>&1; then
        grep -E -A12 'error:|warning:' "$dir/build.log" | head -80 >&2 || tail -40 "$dir/build.log" >&2
        echo "builds: $compiler $type failed (log: $dir/build.log)" >&2
        exit 1
    fi
    warnings=$(grep -c 'warning:' "$dir/build.log" || true)
    echo "builds: $compiler $type built in $((SECONDS - t)) s, $warnings warnings"
done
