#!/usr/bin/env bash
# Runs a command inside a private D-Bus session, without a display, with a temporary HOME.
#   with_keyring.sh unlocked CMD...  the session has gnome-keyring's Secret Service, unlocked
#   with_keyring.sh none CMD...      the session has no Secret Service at all
#   with_keyring.sh silent CMD...    as none; the test puts a bus that never answers in its place
set -euo pipefail

if [[ "${1:-}" == --inside ]]; then
  shift
  mode="$1"
  shift
  daemon=""
  if [[ "$mode" == unlocked ]]; then
    # The password on stdin creates and unlocks the login keyring.
    eval "$(printf 'kavrin-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    for _ in $(seq 100); do
      daemon="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
        awk '/uint32/ {print $2}')" || true
      [[ -n "$daemon" ]] && break
      sleep 0.05
    done
    [[ -n "$daemon" ]] || { echo "gnome-keyring-daemon did not start" >&2; exit 1; }
  fi
  status=0
  "$@" || status=$?
  [[ -n "$daemon" ]] && kill "$daemon" 2>/dev/null || true
  exit $status
fi

mode="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"

# A session bus without activatable services, so nothing can start a keyring on demand.
cat > "$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home/.local/share"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
export KAVRIN_KEYRING_MODE="$mode"
dbus-run-session --config-file="$work/session.conf" -- "$0" --inside "$mode" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
