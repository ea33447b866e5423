#!/bin/sh
# cmake --install of the build tree into a scratch prefix: the binary, the resources it reads,
# the desktop entry with its two actions, the MIME type and the icon land where a desktop
# looks for them.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "check-install: $*" >&2; exit 1; }
[ -x "$prefix/bin/ostrel" ] || fail "no bin/ostrel"
[ -f "$prefix/share/ostrel/default-colors.plist" ] || fail "no resources in share/ostrel"
[ -d "$prefix/share/ostrel/assets/shaders" ] || fail "no shaders in share/ostrel"
entry="$prefix/share/applications/ostrel.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -q '^Exec=ostrel --shortcut new$' "$entry" || fail "no New Drawing action"
grep -q '^Exec=ostrel --shortcut last$' "$entry" || fail "no Last Drawing action"
grep -q '^Name=New Drawing$' "$entry" || fail "the action is not named New Drawing"
grep -q '^Name=Last Drawing$' "$entry" || fail "the action is not named Last Drawing"
grep -q '^MimeType=.*image/png;' "$entry" || fail "no MIME types"
[ -f "$prefix/share/mime/packages/ostrel.xml" ] || fail "no MIME package"
[ -f "$prefix/share/icons/hicolor/scalable/apps/ostrel.svg" ] || fail "no icon"
# The installed binary finds its resources next to it (the editor's layouts and palette, the
# engine's shaders): it renders its screen headless.
unset OSTREL_RESOURCES
if ! out=$(OSTREL_HOME="$prefix/home" "$prefix/bin/ostrel" --headless-screenshot "$prefix/shot.png" 2>&1); then
    case "$out" in
        *"no GL"*) echo "no GL here: the installed binary's screen is not checked" ;;
        *) fail "the installed binary does not run: $out" ;;
    esac
else
    [ -s "$prefix/shot.png" ] || fail "the installed binary wrote no screenshot"
fi
echo "installed as expected"
