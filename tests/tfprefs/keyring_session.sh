#!/bin/sh
# Runs a command on a D-Bus session of its own with a keyring daemon of its
# own: a fresh HOME and XDG_RUNTIME_DIR, the login keyring made and unlocked
# with a test password given on stdin. No developer's bus or keyring is
# reached. The session, the daemon and the folders end with the command.
#   keyring_session.sh <command> [arguments...]
# The command sees TURFORA_TEST_KEYRING_PASSWORD (to check no file holds it)
# and TURFORA_TEST_OWN_BUS=1 (the test main keeps this bus).
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/turfora-keyring-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
# A time-out's signal still leaves through the clean-up.
trap 'exit 143' TERM INT HUP
mkdir -m 700 "$dir/home" "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
export TURFORA_TEST_KEYRING_PASSWORD="turfora-keyring-test-$$"
export TURFORA_TEST_OWN_BUS=1
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION \
      KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

dbus-run-session -- sh -c '
    printf %s "$TURFORA_TEST_KEYRING_PASSWORD" |
        gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90
    # The daemon owns the service name before the command starts.
    n=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
        n=$((n + 1))
        [ "$n" -lt 200 ] || exit 91
        sleep 0.05
    done
    exec "$@"
' keyring-session "$@"
