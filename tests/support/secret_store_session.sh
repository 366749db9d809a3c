#!/usr/bin/env bash
# A keyring with an unlocked default collection, on the session bus this runs
# in (start it with dbus-run-session). Its files live under FOLDER; the bus
# address goes to FOLDER/address once the keyring answers. It keeps running
# until FOLDER/stop appears or process WATCHED ends.
# usage: dbus-run-session -- secret_store_session.sh FOLDER WATCHED
set -eu
folder=$1
watched=$2
export HOME="$folder/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_RUNTIME_DIR="$folder/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# With a password on standard input the login keyring is made (or opened)
# unlocked and becomes the default collection; no prompt is ever shown.
printf 'corvane-tests\n' | gnome-keyring-daemon --unlock >/dev/null 2>&1
gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
printf '%s\n' "$DBUS_SESSION_BUS_ADDRESS" >"$folder/address.tmp"
mv "$folder/address.tmp" "$folder/address"
while [ ! -e "$folder/stop" ] && kill -0 "$watched" 2>/dev/null; do sleep 0.2; done
