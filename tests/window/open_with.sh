#!/bin/sh
# The system opener of the page tests (CORVANE_OPEN_WITH): writes each
# address or folder it is given as a line of CORVANE_TEST_OPENED, and sends
# the members area's sign-in page on to the stand-in browser, which presses
# "Connect" there as the player would.
printf '%s\n' "$1" >>"$CORVANE_TEST_OPENED"
case "$1" in
  */launcher/authorize\?*) exec "$CORVANE_TEST_BROWSER" "$1" ;;
esac
