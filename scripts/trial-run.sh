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
GATEWAY="$BUILD/tests/brv_test_gateway"
PROGRAMS=(BRV_Main BRV_Tx_Detect BRV_Tx_Respond BRV_Tx_Message BRV_Tx_Vivuve)

if [ "${1:-}" = "--files" ]; then
    log="${2:?name the trial folder: scripts/trial-run.sh --files /tmp/brv-trial.XXXXXX}/service-requests.log"
    [ -f "$log" ] || { echo "No request log in that folder: $log" >&2; exit 1; }
    [ -x "$GATEWAY" ] || cmake --build "$BUILD" --target brv_test_gateway >/dev/null
    echo "KEY	ACTION	NAME (each file once, as the latest content index the service received named it)"
    "$GATEWAY" --files "$log"
    exit 0
fi

# The windows need a desktop: without one Qt can only abort.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "The trial run needs a display: start it from a terminal of your desktop session (or with X" >&2
    echo "forwarding, ssh -X), where DISPLAY or WAYLAND_DISPLAY is set." >&2
    exit 1
fi

missing=0
for program in "${PROGRAMS[@]}"; do
    [ -x "$BUILD/bin/$program" ] || missing=1
done
[ -x "$GATEWAY" ] || missing=1
if [ "$missing" = 1 ]; then
    [ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja
    cmake --build "$BUILD" -j4 --target "${PROGRAMS[@]}" brv_test_gateway
fi
# Programs that are not built (yet) are simply not started by the others.
for optional in BRV_Tx_Upload BRV_Tx_Wizard; do
    [ -x "$BUILD/bin/$optional" ] || cmake --build "$BUILD" -j4 --target "$optional" >/dev/null 2>&1 || true
done

TRIAL=$(mktemp -d "${TMPDIR:-/tmp}/brv-trial.XXXXXX")
mkdir -p "$TRIAL/local" "$TRIAL/common" "$TRIAL/config" "$TRIAL/My Netcast"

# Lines written into service-commands are script lines for the stand-in (see tests/support/TestGateway.h),
# e.g. a request for the client: echo 'poll 1 13 FILEKEY&&1|640' > service-commands asks for an upload.
# The stand-in's answers to them go to gateway.out, its first line being the port it listens on.
mkfifo "$TRIAL/service-commands"
exec 3<>"$TRIAL/service-commands"
"$GATEWAY" --log "$TRIAL/service-requests.log" --uploads "$TRIAL/uploads" <&3 >"$TRIAL/gateway.out" 2>&1 &
gateway_pid=$!
stop_gateway() {
    kill "$gateway_pid" 2>/dev/null || true
}
trap stop_gateway EXIT

PORT=
for _ in $(seq 100); do
    PORT=$(head -n 1 "$TRIAL/gateway.out")
    [[ "$PORT" =~ ^[0-9]+$ ]] && break
    PORT=
    kill -0 "$gateway_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$PORT" ]; then
    echo "The stand-in service did not start:" >&2
    cat "$TRIAL/gateway.out" >&2
    exit 1
fi
BASE="http://127.0.0.1:$PORT"

cat >"$TRIAL/machine.reg" <<SETTINGS
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]
"ID"="{$(cat /proc/sys/kernel/random/uuid)}"
"URL"="$BASE/brv/gateway.asp"
"PollURL"="$BASE/brv/poll.asp"
"UploadURL"="$BASE/brv/upload.asp"
"PollInterval"=dword:00001388
"InstallPassword"="install-secret"
SETTINGS

export BRV_MACHINE_SETTINGS="$TRIAL/machine.reg"
export BRV_LOCAL_APPDATA="$TRIAL/local"
export BRV_COMMON_APPDATA="$TRIAL/common"
export XDG_CONFIG_HOME="$TRIAL/config"
# No keyring on the private bus: the trial account's password stays in a file only you can read.
export BRV_CREDENTIALS=file

cat <<TEXT
Trial folder:       $TRIAL
Stand-in service:   $BASE (every request it gets is written to $TRIAL/service-requests.log,
                    the files it receives to $TRIAL/uploads; it takes commands from $TRIAL/service-commands)
A folder to netcast: $TRIAL/My Netcast

The sign-in window opens: press "Sign Up", enter any name, e-mail address and password and press
"Create Account".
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
