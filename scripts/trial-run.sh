#!/usr/bin/env bash
# Runs the whole transmitter on this machine against a local stand-in for the service (the test gateway),
# with a fresh data folder and settings of its own, on a private session bus: nothing of an installed
# transmitter is touched. Builds what is missing first. The trial folder stays for a look afterwards.
#
#   scripts/trial-run.sh                 runs a trial for you on your display; it ends when the transmitter
#                                        ends (its menu's "Exit Transmitter", or Ctrl+C here)
#   scripts/trial-run.sh --unattended    walks a new user through the whole system by itself (xdotool):
#                                        sign-up, the channel wizard, a new file, an upload, Exit, sign-in
#                                        and Exit; on your display, or on a private X server without one
#   scripts/trial-run.sh --files TRIAL   lists the files of that trial the service has heard of, with the
#                                        Files key a request for the file names
set -euo pipefail
SELF=$(realpath "$0")
cd "$(dirname "$SELF")/.."
BUILD=${BRV_BUILD_DIR:-build}
source scripts/trial-lib.sh

if [ "${1:-}" = "--files" ]; then
    trial=${2:?name the trial folder: scripts/trial-run.sh --files /tmp/brv-trial.XXXXXX}
    [ -f "$trial/service-requests.log" ] || { echo "No request log in that folder: $trial" >&2; exit 1; }
    [ -x "$GATEWAY" ] || cmake --build "$BUILD" --target brv_test_gateway >/dev/null
    echo "KEY	ACTION	NAME (each file once, as the latest content index the service received named it)"
    trial_files "$trial"
    exit 0
fi

if [ "${1:-}" = "--walk" ]; then
    # Inside the session bus (and the X server) of an unattended run.
    source scripts/trial-walk.sh
    export QT_QPA_PLATFORM=xcb
    trial_walk
    cat <<TEXT
The trial went all the way: sign-up, approval, the channel wizard with its invitation, a new file and its
bubble, the film the service asked for (in $TRIAL/uploads), a message, a missing folder, Exit, sign-in, Exit.
What it left: $TRIAL
TEXT
    exit 0
fi

# Where nobody can answer the windows, the trial walks through them by itself.
if [ "${1:-}" = "--unattended" ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
    source scripts/trial-walk.sh
    walk_ready
    if [ -n "${DISPLAY:-}" ]; then
        exec dbus-run-session -- "$SELF" --walk
    fi
    echo "No display: the trial runs unattended on a private X server."
    exec tests/support/with-xserver.sh dbus-run-session -- "$SELF" --walk
fi

trial_build
trial_folder
trap trial_stop_service EXIT
trial_start_service
trial_settings "$BASE"

cat <<TEXT
Trial folder:       $TRIAL
Stand-in service:   $BASE (every request it gets is written to $TRIAL/service-requests.log,
                    the files it receives to $TRIAL/uploads; it takes commands from $TRIAL/service-commands)
A folder to netcast: $TRIAL/My Netcast

The sign-in window opens: press "Sign Up", fill in the whole form (names, the e-mail address and the
password twice, a birth date as MM/DD/YYYY) and press "Create Account".
In the channel wizard, type the folder to netcast above into "Folder to Netcast:" and press Enter.
The keys of the files to ask for: scripts/trial-run.sh --files $TRIAL
Stop: "Exit Transmitter" in the status window's menu or the tray icon's menu (or Ctrl+C here).
TEXT

status=0
dbus-run-session -- "$BUILD/bin/BRV_Main" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 130 ]; then
    echo "The transmitter ended with an error (exit status $status); its messages are above." >&2
fi
if ! kill -0 "$gateway_pid" 2>/dev/null; then
    echo "The stand-in service had stopped; its last words are in $TRIAL/gateway.out." >&2
fi
echo "The transmitter has ended. What it left: $TRIAL"
