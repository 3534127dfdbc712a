#!/usr/bin/env bash
# Every fuzz target for 30 s over its corpus (seeds and kept findings), two at
# a time. A crash, hang, leak, out-of-memory or a run that does not stop by
# itself fails the step. fuzz/run installs clang-16 and libFuzzer when they
# are missing and builds the targets in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash fuzz/run 30
