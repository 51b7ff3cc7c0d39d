#!/usr/bin/env bash
# Benchmark: a chat streaming 20,000 pieces from the test provider, host against curl.
# Usage: bench/ai_stream.sh [pieces] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_TEST_BUILD=ON > /dev/null
cmake --build build/test -j 4 --target ai_stream_bench > /dev/null
exec build/test/tests/ai/ai_stream_bench "${1:-20000}" "${2:-5}"
