#!/bin/sh
# Runs a test binary on a private session bus with a freshly unlocked gnome-keyring, so that
# the keychain talks to a real Secret Service. The keyring's files go to a temporary home.
set -eu
home=$(mktemp -d /tmp/ostrel-keyring-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- sh -c '
  printf "test-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  OSTREL_TEST_SECRET_SERVICE=1 "$@"' sh "$@"
