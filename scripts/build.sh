#!/usr/bin/env bash
# Builds the application. build.sh app: build/app (release); build.sh test: build/test (test build).
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-app}"
case "$kind" in
  app) flags=(-DCMAKE_BUILD_TYPE=Release -DKAVRIN_TEST_BUILD=OFF) ;;
  # Test builds offer the cloud drive with a client of their own; its servers are the tests'.
  test) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_TEST_BUILD=ON
    -DKAVRIN_GOOGLE_CLIENT_ID=kavrin-test-client.apps.example
    -DKAVRIN_GOOGLE_CLIENT_SECRET=kavrin-test-client-secret) ;;
  *) echo "usage: build.sh [app|test]" >&2; exit 2 ;;
esac
cmake -S . -B "build/$kind" -G Ninja "${flags[@]}" > /dev/null
cmake --build "build/$kind" -j "$(nproc)"
