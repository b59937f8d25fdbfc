#!/usr/bin/env bash
# Runs a fuzz target for a bounded time from its seed corpus, leaving the seeds untouched: new
# inputs go to a temporary directory that is removed afterwards, crashing inputs to ARTIFACTS.
#   run_target.sh BINARY SEEDS SECONDS ARTIFACTS [CORPUS]
# With CORPUS, new inputs are kept there instead (a longer run that builds on the last one).
set -euo pipefail
binary=$1 seeds=$2 seconds=$3 artifacts=$4 corpus=${5:-}
name=$(basename "$seeds")
dict=$(dirname "$(dirname "$seeds")")/$name.dict
mkdir -p "$artifacts"
if [ -z "$corpus" ]; then
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
fi
mkdir -p "$corpus"
options=(-max_total_time="$seconds" -runs=10000000 -timeout=20 -rss_limit_mb=2048 -max_len=65536
  -print_final_stats=1 -artifact_prefix="$artifacts/")
[ -f "$dict" ] && options+=(-dict="$dict")
"$binary" "${options[@]}" "$corpus" "$seeds"
