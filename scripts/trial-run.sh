#!/usr/bin/env bash
# Runs the whole transmitter on this machine against a local stand-in for the service (the test gateway),
# with a fresh data folder and settings of its own, on a private session bus: nothing of an installed
# transmitter is touched. Builds what is missing first. Ends when the transmitter ends (its menu's
# "Exit Transmitter", or Ctrl+C here); the trial folder stays for a look afterwards.
#
#   scripts/trial-run.sh                 runs a trial
#   scripts/trial-run.sh --files TRIAL   lists the files of that trial the service has heard of, with the
#                                        Files key a request for the file names
set -euo pipefail
cd "$(dirname "$0")/.."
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

# The windows need a desktop: without one Qt can only abort.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "The trial run needs a display: start it from a terminal of your desktop session (or with X" >&2
    echo "forwarding, ssh -X), where DISPLAY or WAYLAND_DISPLAY is set." >&2
    exit 1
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
