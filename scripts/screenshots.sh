#!/usr/bin/env bash
# Saves pictures of every window of the system into docs/screenshots (or the folder named), taken from the
# programs of a trial run (scripts/trial-lib.sh): the real programs against the stand-in service, each run on
# a private session bus and a private X server with a window manager (tests/support/with-xserver.sh), driven
# with xdotool as a person would and grabbed from the screen with ImageMagick's import. Builds what is
# missing first. Takes about three minutes: the window shown when the service cannot be reached comes only
# after the tray program has tried for two minutes, which runs beside the rest on an X server of its own.
#
#   scripts/screenshots.sh [FOLDER]
set -euo pipefail
SELF=$(realpath "$0")
[ -n "${1:-}" ] && [ "${1#--}" = "$1" ] && OUT=$(realpath -m "$1")
cd "$(dirname "$SELF")/.."
BUILD=${BRV_BUILD_DIR:-build}
source scripts/trial-lib.sh
source scripts/trial-walk.sh

# ---- The two runs, each inside its own X server and session bus ----

# The tray program started while the service is stopped: after two minutes of trying it says so.
no_service_run() {
    trial_folder
    trap end_trial EXIT
    trial_start_service
    trial_settings "$BASE"
    trial_stop_service
    wait "$gateway_pid" 2>/dev/null || true
    start_transmitter
    local warning
    warning=$(window "No Internet Connection Found" 180)
    shot no-connection "$warning"
    keys "$warning" Return
    all_ended
    rm -rf "$TRIAL"
}

# The pictures show folders (the channel wizard browses to the trial's, and to the home folder's documents): the
# walk runs with a /home of its own, empty but for a fresh home folder that holds the trial, so that nothing of
# this machine shows in them. Where no private /home can be had (or the build lies in /home), the walk runs as
# it is and says so.
clean_home() {
    if [ -z "${BRV_CLEAN_HOME:-}" ]; then
        case "$(realpath "$BUILD")/" in /home/*)
            echo "The build lies in /home, which the walk cannot leave out: the folder pictures show it." >&2
            return 0 ;;
        esac
        local -a user=()
        [ "$(id -u)" -eq 0 ] || user=(--map-root-user)
        if unshare "${user[@]}" --mount true 2>/dev/null; then
            BRV_CLEAN_HOME=1 exec unshare "${user[@]}" --mount --propagation private "$SELF" "$@"
        fi
        echo "No private /home could be had: the folder pictures show this machine's /tmp." >&2
        return 0
    fi
    # The programs' runtime folder stays out of the home folder.
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/brv-runtime.XXXXXX")
    export XDG_RUNTIME_DIR
    mount -t tmpfs brv-screenshots /home
    export HOME=/home/ann
    # The trial lies on a mount inside the home folder, which the folder chooser lists as a place of its own:
    # browsing there opens none of the machine's folders.
    export TMPDIR=$HOME/Trial
    mkdir -p "$TMPDIR"
    mount -t tmpfs brv-trial "$TMPDIR"
}

case "${1:-}" in
--no-service-run)
    OUT=$2
    export QT_QPA_PLATFORM=xcb
    no_service_run
    exit 0
    ;;
--trial-run)
    OUT=$2
    export QT_QPA_PLATFORM=xcb
    clean_home "$@"
    trial_walk
    rm -rf "$TRIAL"
    exit 0
    ;;
esac

OUT=${OUT:-$(realpath -m docs/screenshots)}
walk_ready
mkdir -p "$OUT"
tests/support/with-xserver.sh dbus-run-session -- "$SELF" --no-service-run "$OUT" &
no_service=$!
status=0
tests/support/with-xserver.sh dbus-run-session -- "$SELF" --trial-run "$OUT" || status=1
wait "$no_service" || status=1
[ "$status" = 0 ] || { echo "Some pictures are missing; the reasons are above." >&2; exit 1; }
echo "The pictures are in $OUT."
