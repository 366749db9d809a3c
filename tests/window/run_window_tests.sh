#!/usr/bin/env bash
# Runs one file of the window's end-to-end tests (window_test.py unless
# another is named) on a virtual display with a window manager, in a D-Bus
# session of their own with an unlocked keyring, so that a sign-in can keep
# its token.
# usage: run_window_tests.sh [TEST-FILE] [unittest arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tests=window_test.py
if [[ $# -gt 0 && $1 == *.py ]]; then
  tests=$1
  shift
fi
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
export KEYRING_HOME="$keyring_home"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # The keyring keeps its files away from the real home; with a password on
  # standard input its login collection is made unlocked, with no prompt.
  (export HOME="$KEYRING_HOME" XDG_DATA_HOME="$KEYRING_HOME/data"
   printf "corvane-tests\n" | gnome-keyring-daemon --unlock >/dev/null 2>&1
   gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1) || true
  sleep 0.5
  /usr/bin/python3 "$0/$1" "${@:2}"
  code=$?
  kill $wm 2>/dev/null
  exit $code' "$here" "$tests" "$@"
