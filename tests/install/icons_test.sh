#!/usr/bin/env bash
# The committed PNG sizes are what scripts/icons.sh draws from icons/kavrin.svg today.
set -euo pipefail
source_dir="$1"
copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/scripts" "$copy/icons"
cp "$source_dir/scripts/icons.sh" "$copy/scripts/"
cp "$source_dir/icons/kavrin.svg" "$copy/icons/"
bash "$copy/scripts/icons.sh" > /dev/null
failed=0
for file in 32x32.png 128x128.png 128x128@2x.png; do
  cmp -s "$copy/icons/$file" "$source_dir/icons/$file" ||
    { echo "icons/$file differs from the SVG's drawing: run scripts/icons.sh"; failed=1; }
done
exit $failed
