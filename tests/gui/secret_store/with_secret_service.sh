#!/usr/bin/env bash
# Runs a test program against a real secret service of its own, or against none:
#   with_secret_service.sh service PROGRAM [ARGS...]   a private D-Bus session with GNOME Keyring
#                                                      (its login keyring created and unlocked in a
#                                                      private HOME), ORVA_SECRET_SERVICE=service
#   with_secret_service.sh none PROGRAM [ARGS...]      no session bus at all, ORVA_SECRET_SERVICE=none
# Without dbus-run-session or gnome-keyring-daemon the "service" run is skipped (exit 77), or
# fails in CI, where scripts/packages.txt installs them.
set -euo pipefail
mode=$1
shift

if [ "$mode" = none ]; then
  exec env -u DBUS_SESSION_BUS_ADDRESS DISPLAY= WAYLAND_DISPLAY= \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orva-no-session-bus ORVA_SECRET_SERVICE=none "$@"
fi

for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with_secret_service.sh: $tool is missing (packages dbus-daemon, gnome-keyring)" >&2
    if [ "${CI:-}" = "true" ]; then exit 1; fi
    exit 77
  fi
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" "$home/.local/share"
chmod 700 "$home/run"
status=0
env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" DISPLAY= WAYLAND_DISPLAY= \
  ORVA_SECRET_SERVICE=service \
  dbus-run-session -- bash -c '
    # A new login keyring with a throw-away password, unlocked: no prompt ever appears.
    printf "%s" "orva-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' _ "$@" || status=$?
exit "$status"
