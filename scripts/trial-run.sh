#!/usr/bin/env bash
# Runs the whole transmitter on this machine against a local stand-in for the service (the test gateway),
# with a fresh data folder and settings of its own, on a private session bus: nothing of an installed
# transmitter is touched. Builds what is missing first. Ends when the transmitter ends (its menu's
# "Exit Transmitter", or Ctrl+C here); the trial folder stays for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BRV_BUILD_DIR:-build}
PROGRAMS=(BRV_Main BRV_Tx_Detect BRV_Tx_Respond BRV_Tx_Message BRV_Tx_Vivuve)

missing=0
for program in "${PROGRAMS[@]}"; do
    [ -x "$BUILD/bin/$program" ] || missing=1
done
[ -x "$BUILD/tests/brv_test_gateway" ] || missing=1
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
mkfifo "$TRIAL/service-commands"
exec 3<>"$TRIAL/service-commands"
coproc GATEWAY {
    exec "$BUILD/tests/brv_test_gateway" --log "$TRIAL/service-requests.log" --uploads "$TRIAL/uploads" <&3
}
GATEWAY_PID=$GATEWAY_PID
read -r -t 10 PORT <&"${GATEWAY[0]}"
BASE="http://127.0.0.1:$PORT"
stop_gateway() {
    kill "$GATEWAY_PID" 2>/dev/null || true
}
trap stop_gateway EXIT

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

The sign-in window opens: choose "Create Account" and enter any name, e-mail address and password.
Stop: "Exit Transmitter" in the status window's menu or the tray icon's menu (or Ctrl+C here).
TEXT

dbus-run-session -- "$BUILD/bin/BRV_Main" || true
echo "The transmitter has ended. What it left: $TRIAL"
