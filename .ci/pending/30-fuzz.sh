#!/usr/bin/env bash
# Every fuzz target for 30 s over its corpus (seeds and kept findings), two at
# a time; a crash, hang, leak or out-of-memory fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash fuzz/run 30
