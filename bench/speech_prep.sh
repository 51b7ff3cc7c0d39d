#!/usr/bin/env bash
# Benchmark: the preparation of 60 s of 48 kHz stereo speech for the engine (mono mix,
# resampling, voice detection), against one plain pass over the same samples.
# Usage: bench/speech_prep.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_TEST_BUILD=ON > /dev/null
cmake --build build/test -j 4 --target speech_prep_bench > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
espeak-ng -w "$work/speech.wav" "This is a minute of dictation. The recorder hands it to the \
transcription, which mixes it down, brings it to sixteen kilohertz and finds where the speech is."
exec build/test/tests/speech/speech_prep_bench "$work/speech.wav" "${1:-9}"
