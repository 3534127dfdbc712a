#!/usr/bin/env bash
# Lint: the clang-format check of the C++ sources (must be clean), then
# qmllint over every QML module through the build's qmllint targets, which
# lint each module's files against the type information the build generated.
# The C++ itself builds with -Werror in the main build.
#
# qmllint must be clean: any finding fails the step (.ci/qmllint-budget is 0
# and is not to be raised). Where the qmllint of Qt 6.4 itself is wrong, the
# QML carries a narrowly scoped `qmllint disable <category>` ... `qmllint
# enable` comment pair with the reason beside it.
set -euo pipefail
cd "$(dirname "$0")/../.."

# qmllint reads QtQml's own type information (Binding, Connections, ...) from
# qml6-module-qtqml, which the client itself does not need at run time.
bash scripts/apt-install.sh clang-format-14 qt6-declarative-dev-tools qml6-module-qtqml qml6-module-qtquick

bash scripts/format.sh --check
echo "lint: clang-format clean"

# Layers: the terminal program stands beside the window, not on it. No file
# under src/ctl includes a header that lives only under src/ui (by bare name
# or by path), and src/ctl/CMakeLists.txt links no target made under src/ui.
ui_only=$(comm -23 <(git ls-files 'src/ui/*.h' | xargs -rn1 basename | sort -u) \
                   <(git ls-files 'src/*.h' ':!src/ui/*' | xargs -rn1 basename | sort -u) | sed 's/\./\\./g' | paste -sd'|')
ui_targets=$(git grep -hoE '^\s*(qt_)?add_(library|qml_module|executable)\(\s*[A-Za-z0-9_]+' -- 'src/ui/*CMakeLists.txt' |
             sed -E 's/.*\(\s*//' | sort -u | paste -sd'|')
if git grep -nE '^\s*#\s*include\s*["<]([^">]*/)?(ui/[^">]*|'"${ui_only:-\$^}"')[">]' -- 'src/ctl/*' ||
   git grep -nwE "(${ui_targets:-\$^})(plugin)?" -- src/ctl/CMakeLists.txt; then
    echo "lint: src/ctl must not include from or link anything under src/ui (shared code goes in src/formats or src/services)" >&2
    exit 1
fi
echo "lint: src/ctl is independent of src/ui"

# The README's test command has built ./build (the lint targets need the
# type information it generated); the lint reuses it.
BUILD_DIR=${BUILD_DIR:-build}
[ -f "$BUILD_DIR/CMakeCache.txt" ] || { echo "lint: no build in $BUILD_DIR" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# qmllint exits non-zero when it finds anything; the count below says what.
status=0
cmake --build "$BUILD_DIR" -j2 --target all_qmllint -- -k 0 >"$log" 2>&1 || status=$?
findings=$(grep -c '^Warning: ' "$log" || true)
budget=$(tr -dc 0-9 < .ci/qmllint-budget)
{ grep '^Warning: ' "$log" || true; } | sed "s|$PWD/||; s/:[0-9]*:[0-9]*:/:/" | sort | uniq -c | sort -rn | head -40
if grep -q "Failed to import" "$log"; then
    echo "lint: qmllint could not import a module; is every QML module of the build installed?" >&2
    exit 1
fi
echo "lint: qmllint findings: $findings (budget $budget)"
if [ "$findings" -gt "$budget" ]; then
    echo "lint: qmllint must be clean; fix the findings above" >&2
    exit 1
fi
if [ "$findings" -eq 0 ] && [ "$status" -ne 0 ]; then
    echo "lint: the qmllint targets failed without a finding:" >&2
    tail -n 40 "$log" >&2
    exit 1
fi
echo "lint: qmllint clean"

# Every operation path of the two services stands in src/services/operations.h
# alone; the rest of src/ names the operations by its constants.
paths=$(grep -o '"[^"]*/[^"]*"' src/services/operations.h | sort -u)
[ -n "$paths" ] || { echo "lint: no operation paths read from src/services/operations.h" >&2; exit 1; }
if grep -rnF --exclude=operations.h -e "$paths" src; then
    echo "lint: an operation path above is written out; name it from src/services/operations.h" >&2
    exit 1
fi
echo "lint: operation paths in one file"

# Every request leaves through the request layer: no relay request is built
# and no relay or fetch call is made outside src/services/request.{h,cpp}
# and the shell that serves them. Screens, ovrinctl and the exporter call the
# typed node and console services.
relay_calls='\b(shell::)?RelayRequest\b|\b(relayRequest|relayRequestDecoded|relayGet|relayPost|fetchAt|FetchLocal|FetchConsole)\s*\('
if git grep -nE "$relay_calls" -- 'src/*' ':!src/shell/*' ':!src/services/request.h' ':!src/services/request.cpp'; then
    echo "lint: a relay request above is made outside the request layer; call NodeService or ConsoleService" >&2
    exit 1
fi
echo "lint: relay requests only in the request layer"

# The operations are named by the services alone: nothing outside
# src/services includes operations.h or names an operation's constant.
if git grep -nE '#\s*include\s*["<]([^">]*/)?operations\.h[">]|\boperations::' -- 'src/*' ':!src/services/*'; then
    echo "lint: an operation above is named outside the services; call its NodeService or ConsoleService method" >&2
    exit 1
fi
echo "lint: operations named by the services alone"
