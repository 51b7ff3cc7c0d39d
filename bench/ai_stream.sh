#!/usr/bin/env bash
# Benchmark: a chat streaming 20,000 pieces from the test provider, host against curl.
# Usage: bench/ai_stream.sh [pieces] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh test > /dev/null
exec build/test/tests/ai/ai_stream_bench "${1:-20000}" "${2:-5}"
