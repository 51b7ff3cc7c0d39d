#!/usr/bin/env bash
# Runs the end-to-end tests (all, or the files named after the binary) against the given test
# build, under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
binary="$(realpath "${1:-build/test/kavrin}")"
shift || true
shopt -s nullglob
# The named test files, or all of them.
tests=("$@")
((${#tests[@]})) || tests=(e2e/*.test.mjs)
if ((${#tests[@]} == 0)); then
  echo "no end-to-end tests"
  exit 0
fi
export KAVRIN_BINARY="$binary"
# The test display has no GPU, and Mesa's software GL crashes now and then in the web process's
# compositor and painting threads under load: the tests' pages paint without GL.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_SKIA_ENABLE_CPU_RENDERING=1
export NODE_PATH="$PWD/web/node_modules"
# One session bus for the run: without one, GLib and WebKit start it through the display's
# autolaunch, and two threads of one process doing that at once can hang its start for good.
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node --test --test-concurrency=1 "${tests[@]}"
