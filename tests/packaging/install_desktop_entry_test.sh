#!/usr/bin/env bash
# Registers development builds for a user whose home is a temporary folder, on
# a session with no desktop environment (so xdg-mime follows the freedesktop
# rules alone), and checks what a desktop then sees.
#
# Usage: install_desktop_entry_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
app_id=com.ashgrove.corvane

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
as_user() {
  env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" "$@"
}
register() { as_user "$source_dir/scripts/install-desktop-entry" "$@" >/dev/null; }
# Silent means valid with no warning.
validate() {
  local said
  said="$(desktop-file-validate --no-hints "$1" 2>&1)" || fail "$1 is invalid: $said"
  [[ -z $said ]] || fail "$1 has warnings: $said"
}

entry="$work/data/applications/$app_id.desktop"
validate "$source_dir/packaging/linux/$app_id.desktop"

# The build the tests use: the default handler of ashgrove:// links, with the
# icon in every size the theme is given.
register "$build_dir"
validate "$entry"
handler="$(as_user xdg-mime query default x-scheme-handler/ashgrove)"
[[ $handler == "$app_id.desktop" ]] || fail "xdg-mime names '$handler' for ashgrove:// links"
for size in 16 24 32 48 64 128 256 512; do
  [[ -s $work/data/icons/hicolor/${size}x${size}/apps/$app_id.png ]] || fail "no ${size}px icon"
done
[[ -s $work/data/icons/hicolor/scalable/apps/$app_id.svg ]] || fail "no scalable icon"

# The user's own choice, which outranks the handlers the system's entries
# declare; a second run changes nothing and adds no second association.
associations() {
  grep -s -c "^x-scheme-handler/ashgrove=$app_id.desktop" "$work/config/mimeapps.list" || true
}
[[ $(associations) == 1 ]] || fail "mimeapps.list holds $(associations) associations"
cp "$entry" "$work/first-entry"
register "$build_dir"
cmp -s "$entry" "$work/first-entry" || fail "a second run wrote another entry"
[[ $(associations) == 1 ]] || fail "mimeapps.list holds $(associations) associations after two runs"

# A build whose path needs every kind of Exec quoting, with a stand-in program
# that records its arguments: GLib, an independent reader of Exec, starts it
# with the link.
stand_in() {
  mkdir -p "$1/src" "$1/packaging/linux"
  ln -s "$build_dir/packaging/linux/icons" "$1/packaging/linux/icons"
  cat >"$1/src/corvane" <<EOF
#!/bin/sh
printf '%s\n' "\$0" "\$@" >"$work/started"
EOF
  chmod +x "$1/src/corvane"
}
odd="$work/odd build \$HOME \"q\" 'q' \`x\` back\\slash;#*"
stand_in "$odd"
register "$odd"
validate "$entry"
as_user gio launch "$entry" ashgrove://game/moonlit-harbor
for _ in $(seq 100); do
  [[ -s $work/started ]] && break
  sleep 0.05
done
expected="$(printf '%s\n' "$odd/src/corvane" ashgrove://game/moonlit-harbor)"
[[ "$(cat "$work/started" 2>/dev/null)" == "$expected" ]] ||
  fail "the entry started: $(cat "$work/started" 2>/dev/null || echo nothing)"

# Builds that cannot be registered: a clear error, and the registered entry
# is left as it was. GLib drops an entry whose program path holds a '%'.
cp "$entry" "$work/odd-entry"
stand_in "$work/100%"
refusals=("$work/missing|no build folder" "$work/100%|holds a '%'")
for refusal in "${refusals[@]}"; do
  build="${refusal%%|*}" reason="${refusal#*|}"
  if said="$(as_user "$source_dir/scripts/install-desktop-entry" "$build" 2>&1)"; then
    fail "$build was registered"
  fi
  [[ $said == *"$reason"* ]] || fail "$build gave: $said"
  cmp -s "$entry" "$work/odd-entry" || fail "registering $build changed the entry"
done
echo "ok"
