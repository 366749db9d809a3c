#!/usr/bin/env bash
# Runs the window's end-to-end tests on a virtual display with a window
# manager, in a D-Bus session of their own.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
  /usr/bin/python3 "$0"/window_test.py "${@}"
  code=$?
  kill $wm 2>/dev/null
  exit $code' "$here" "$@"
