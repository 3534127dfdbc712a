#!/usr/bin/env bash
# Formats every C++ source of the project with clang-format and the
# repository's .clang-format (in place). `--check` changes nothing and fails
# when a file is not formatted, printing what would change.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}
command -v "$CLANG_FORMAT" >/dev/null || { echo "format: $CLANG_FORMAT is not installed (apt-get install clang-format-14)" >&2; exit 2; }
mapfile -t files < <(bash scripts/cxx-sources.sh)
if [ "${1:-}" = "--check" ]; then
    "$CLANG_FORMAT" --dry-run --Werror "${files[@]}"
else
    "$CLANG_FORMAT" -i "${files[@]}"
fi
