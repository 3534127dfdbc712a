#!/usr/bin/env bash
# Prints the project's own C++ sources, one a line: what the format check
# and scripts/format.sh cover. Generated tables are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | grep -v -e '^src/shell/assets/assettable_data\.h$'
