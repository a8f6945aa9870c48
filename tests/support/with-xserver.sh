#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private X server (Xvfb) that has a small window manager (openbox), as a
# person's desktop would. Windows behave there as they do for a user: modal loops, stacking, focus, painting.
# Usage: tests/support/with-xserver.sh COMMAND [ARGS...]
set -euo pipefail

for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run ./install-deps.sh" >&2; exit 1; }
done

runtime=$(mktemp -d "${TMPDIR:-/tmp}/brv-xserver.XXXXXX")
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the descriptor given. The keys the tests type are pressed
# and released by a program, which a busy machine can hold up between the two: without auto-repeat (-r) the
# server does not take the late release for a key held down on purpose.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -r >"$runtime/xvfb.log" 2>&1 &
x_pid=$!
read -r -t 15 number <&"$display_fd" || { echo "Xvfb did not start:" >&2; cat "$runtime/xvfb.log" >&2; exit 1; }
exec {display_fd}<&-
export DISPLAY=":$number"

HOME="$runtime" openbox >"$runtime/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it has claimed the screen's selection.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

"$@"
