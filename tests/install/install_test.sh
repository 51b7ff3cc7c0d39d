#!/usr/bin/env bash
# Installs the build into a new prefix and checks what a desktop needs there.
set -euo pipefail
build="$1" identifier="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
failed=0
expect() { [[ -e "$prefix/$1" ]] || { echo "missing: $1"; failed=1; }; }
expect bin/kavrin
[[ -x "$prefix/bin/kavrin" ]] || { echo "bin/kavrin is not executable"; failed=1; }
entry="share/applications/$identifier.desktop"
expect "$entry"
for size in 32x32 128x128 256x256; do
  icon="share/icons/hicolor/$size/apps/$identifier.png"
  expect "$icon"
  [[ -e "$prefix/$icon" ]] && ! file "$prefix/$icon" | grep -q "PNG image data, ${size/x/ x }," &&
    { echo "$icon is not a ${size} PNG"; failed=1; }
done
expect "share/icons/hicolor/scalable/apps/$identifier.svg"
if [[ -e "$prefix/$entry" ]]; then
  desktop-file-validate "$prefix/$entry" || failed=1
  grep -qx "Icon=$identifier" "$prefix/$entry" || { echo "the entry names another icon"; failed=1; }
  grep -qx "Exec=kavrin" "$prefix/$entry" || { echo "the entry starts another program"; failed=1; }
fi
exit $failed
