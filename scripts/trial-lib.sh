# shellcheck shell=bash
# The parts of a trial run that scripts/trial-run.sh and scripts/screenshots.sh share: the programs built, a
# fresh trial folder, the stand-in service (the test gateway) and the settings that point the programs at it.
# Sourced from the top of the repository, with BUILD naming the build folder.

GATEWAY="$BUILD/tests/brv_test_gateway"
PROGRAMS=(BRV_Main BRV_Tx_Detect BRV_Tx_Respond BRV_Tx_Message BRV_Tx_Vivuve)

trial_build() {
    local missing=0 program
    for program in "${PROGRAMS[@]}"; do
        [ -x "$BUILD/bin/$program" ] || missing=1
    done
    [ -x "$GATEWAY" ] || missing=1
    if [ "$missing" = 1 ]; then
        [ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja
        cmake --build "$BUILD" -j3 --target "${PROGRAMS[@]}" brv_test_gateway
    fi
    # Programs that are not built (yet) are simply not started by the others.
    for program in BRV_Tx_Upload BRV_Tx_Wizard; do
        [ -x "$BUILD/bin/$program" ] || cmake --build "$BUILD" -j3 --target "$program" >/dev/null 2>&1 || true
    done
}

# A fresh trial folder in TRIAL, with an empty folder to netcast.
trial_folder() {
    TRIAL=$(mktemp -d "${TMPDIR:-/tmp}/brv-trial.XXXXXX")
    mkdir -p "$TRIAL/local" "$TRIAL/common" "$TRIAL/config" "$TRIAL/My Netcast"
}

# Starts the stand-in service with the further arguments given (e.g. --script FILE) and sets BASE to its
# address. Lines written into $TRIAL/service-commands are script lines for it (see
# tests/support/TestGateway.h); its answers to them go to gateway.out, whose first line is the port it
# listens on. Every request it gets goes to service-requests.log, the files it receives to uploads.
trial_start_service() {
    mkfifo "$TRIAL/service-commands"
    exec 3<>"$TRIAL/service-commands"
    "$GATEWAY" --log "$TRIAL/service-requests.log" --uploads "$TRIAL/uploads" "$@" <&3 \
        >"$TRIAL/gateway.out" 2>&1 &
    gateway_pid=$!
    local port=
    for _ in $(seq 100); do
        port=$(head -n 1 "$TRIAL/gateway.out")
        [[ "$port" =~ ^[0-9]+$ ]] && break
        port=
        kill -0 "$gateway_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$port" ]; then
        echo "The stand-in service did not start:" >&2
        cat "$TRIAL/gateway.out" >&2
        return 1
    fi
    BASE="http://127.0.0.1:$port"
}

trial_stop_service() {
    [ -n "${gateway_pid:-}" ] && kill "$gateway_pid" 2>/dev/null || true
}

# Machine-wide settings that point the programs at the service at that address, and the environment that
# keeps every file of the trial in its folder.
trial_settings() {
    local base=$1
    cat >"$TRIAL/machine.reg" <<SETTINGS
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]
"ID"="{$(cat /proc/sys/kernel/random/uuid)}"
"URL"="$base/brv/gateway.asp"
"PollURL"="$base/brv/poll.asp"
"UploadURL"="$base/brv/upload.asp"
"PollInterval"=dword:00001388
"InstallPassword"="install-secret"
SETTINGS
    export BRV_MACHINE_SETTINGS="$TRIAL/machine.reg"
    export BRV_LOCAL_APPDATA="$TRIAL/local"
    export BRV_COMMON_APPDATA="$TRIAL/common"
    export XDG_CONFIG_HOME="$TRIAL/config"
    # No keyring on the private bus: the trial account's password stays in a file only you can read.
    export BRV_CREDENTIALS=file
}

# The files of the trial the service has heard of: key, action and name, one a line, separated by tabs.
trial_files() {
    "$GATEWAY" --files "$1/service-requests.log"
}
