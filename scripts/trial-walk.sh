# shellcheck shell=bash
# A new user's way through the whole system, driven with xdotool as a person would on an X server with a window
# manager: sign-up, the approval, the status window and the console, the channel wizard to its filled
# invitation, a new file in the netcast folder and its bubble, an upload the service asks for, a message, the
# About box, a netcast folder that went missing, Exit; then a second start whose stored sign-in the service
# refuses, a sign-in by hand and Exit again. Sourced after scripts/trial-lib.sh; with OUT naming a folder, a
# picture of every window on the way is saved there (ImageMagick's import), else none.

# ---- Driving the windows ----

# The tools the walk needs and every program built.
walk_ready() {
    local tool program
    for tool in xdotool import convert xwininfo xprop dbus-run-session Xvfb openbox; do
        command -v "$tool" >/dev/null ||
            { echo "$tool is missing: apt-get install xdotool imagemagick x11-utils dbus xvfb openbox" >&2; exit 1; }
    done
    trial_build
    for program in BRV_Tx_Upload BRV_Tx_Wizard; do
        [ -x "$BUILD/bin/$program" ] || { echo "$BUILD/bin/$program did not build" >&2; exit 1; }
    done
}

fail() {
    echo "trial: $*" >&2
    if [ -n "${TRIAL:-}" ]; then
        import -window root "$TRIAL/screen-at-failure.png" 2>/dev/null &&
            echo "trial: the screen at that moment: $TRIAL/screen-at-failure.png" >&2
    fi
    exit 1
}

# The visible window whose title begins with the text, waiting up to the seconds given (30 by default).
window() {
    local pattern seconds=${2:-30} id
    pattern="^$(printf '%s' "$1" | sed 's/[][\.*^$?+(){}|/]/\\&/g')"
    for _ in $(seq $((seconds * 10))); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window \"$1\" within $seconds s"
}

# Waits until the window is no longer on the screen.
gone() {
    for _ in $(seq 300); do
        xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
        sleep 0.1
    done
    fail "window $1 did not close"
}

# Left, top, width and height of the window with its frame.
frame_geometry() {
    local info x y w h left top right bottom
    info=$(xwininfo -id "$1")
    x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    w=$(awk '/Width:/ {print $NF}' <<<"$info")
    h=$(awk '/Height:/ {print $NF}' <<<"$info")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
        sed -n 's/.*= *//p' | tr -d ',') || true
    echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}

# Saves the windows given, with their frames, as NAME.png in OUT (when a folder is named there): each window is
# cut from the screen where it stands and laid on a transparent picture in the same place, later ones on top,
# so neither the desktop nor another window around them shows. The screen is taken into the walk's own trial
# folder: walks that run side by side never meet there.
shot() {
    [ -n "${OUT:-}" ] || return 0
    sleep 0.7
    import -window root "$TRIAL/screen.png"
    compose "$@"
}

# Lays the windows given out of the screen last taken into NAME.png, as shot says.
compose() {
    local name=$1 id frame x y w h x0=100000 y0=100000 x1=0 y1=0 layers=()
    shift
    local -a frames=()
    for id in "$@"; do
        read -r x y w h < <(frame_geometry "$id")
        ((x < 0)) && { w=$((w + x)); x=0; }
        ((y < 0)) && { h=$((h + y)); y=0; }
        frames+=("$x $y $w $h")
        ((x < x0)) && x0=$x
        ((y < y0)) && y0=$y
        ((x + w > x1)) && x1=$((x + w))
        ((y + h > y1)) && y1=$((y + h))
    done
    for frame in "${frames[@]}"; do
        read -r x y w h <<<"$frame"
        layers+=(\( "$TRIAL/screen.png" -crop "${w}x${h}+$x+$y" +repage \) -geometry "+$((x - x0))+$((y - y0))" -composite)
    done
    convert -size "$((x1 - x0))x$((y1 - y0))" xc:none "${layers[@]}" -strip "$OUT/$name.png"
    rm -f "$TRIAL/screen.png"
    echo "  $name.png"
}

# Whether the pixel at X, Y of the window (its frame included; a negative X counts from its right) has the
# colour given as #RRGGBB, on the screen last taken.
screen_colour() {
    local x y w h px=$2
    read -r x y w h < <(frame_geometry "$1")
    ((px < 0)) && px=$((w + $2))
    convert "$TRIAL/screen.png" -crop "1x1+$((x + px))+$((y + $3))" +repage txt:- 2>/dev/null | grep -q "$4"
}

# Waits up to the seconds given for the responder to report an upload under way (the first value of its state).
uploading() {
    local state
    for _ in $(seq "$(($1 * 5))"); do
        state=$(dbus-send --session --print-reply --dest=brv_tx_respond.command / brv_tx_respond.command.State \
            2>/dev/null | awk '/int32/ {print $2; exit}')
        [ "$state" = 1 ] && return 0
        sleep 0.2
    done
    return 1
}

# The status window's picture, taken while its light is on: it blinks, so the screen is taken again until
# the picture shows the light lit.
shot_status() {
    [ -n "${OUT:-}" ] || return 0
    sleep 0.7
    for _ in $(seq 30); do
        import -window root "$TRIAL/screen.png"
        screen_colour "$2" -22 176 "#00FF00" && break
        sleep 0.05
    done
    compose "$@"
}

# Clicks at X, Y inside the window (without its frame); a negative X or Y counts from its right or bottom.
click() {
    local x=$2 y=$3 w h
    w=$(xwininfo -id "$1" | awk '/Width:/ {print $NF}')
    h=$(xwininfo -id "$1" | awk '/Height:/ {print $NF}')
    ((x < 0)) && x=$((w + x))
    ((y < 0)) && y=$((h + y))
    xdotool mousemove --window "$1" "$x" "$y" click 1
    sleep 0.3
}

# Types the text, or presses the keys, into the window after giving it the focus.
typein() {
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    xdotool type --delay 15 "$2"
}
keys() {
    local id=$1
    shift
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    xdotool key --delay 100 "$@"
    sleep 0.3
}

# The menu the tray program pops up from the status window's ≡ button: a window the window manager does not
# frame, named as the program.
status_menu() {
    local id
    click "$1" -78 18
    for _ in $(seq 50); do
        for id in $(xwininfo -root -children | awk '/^ +0x.* "Brisvane Transmitter":/ {print $1}'); do
            xwininfo -id "$id" | grep -q "Override Redirect State: yes" &&
                xwininfo -id "$id" | grep -q "IsViewable" && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    fail "no menu popped up"
}

# A line for the stand-in service.
service() {
    echo "$1" >"$TRIAL/service-commands"
}

# Waits until the service has heard that its request with that key was taken on.
request_done() {
    for _ in $(seq 600); do
        grep -aqE "cmd=(108|121)&rk=$1&" "$TRIAL/service-requests.log" && return 0
        sleep 0.1
    done
    fail "request $1 was not carried out"
}

# The Files key of the file that the service knows by that name.
file_key() {
    local key
    for _ in $(seq 300); do
        key=$(trial_files "$TRIAL" | awk -F '\t' -v name="$1" '$3 == name {print $1}')
        [ -n "$key" ] && { echo "$key"; return 0; }
        sleep 0.1
    done
    fail "the service never heard of $1"
}

# Every process of the system that this trial started and that is still running: those of the build's
# programs that carry the trial's folder in their environment.
trial_processes() {
    local environ pid exe bin
    bin=$(realpath "$BUILD/bin")
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
        [ "${exe%/*}" = "$bin" ] || continue
        tr '\0' '\n' <"$environ" 2>/dev/null | grep -qxF "BRV_LOCAL_APPDATA=$TRIAL/local" && echo "$pid"
    done
    return 0
}

end_trial() {
    local pid
    for pid in $(trial_processes); do
        kill "$pid" 2>/dev/null || true
    done
    trial_stop_service
}

# Waits for the end of every program of the trial, as the tray program's Exit promises.
all_ended() {
    local left
    for _ in $(seq 150); do
        left=$(trial_processes)
        [ -z "$left" ] && return 0
        sleep 0.2
    done
    fail "still running after the end: $(for pid in $left; do readlink "/proc/$pid/exe"; done | xargs)"
}

start_transmitter() {
    "$BUILD/bin/BRV_Main" >>"$TRIAL/programs.log" 2>&1 &
}

# ---- The walk ----

# Sample media for the folder to netcast: two pictures and a film large enough to watch its upload.
sample_media() {
    local folder="$TRIAL/My Netcast"
    convert -size 1024x768 gradient:skyblue-seagreen -fill white -pointsize 60 -gravity center \
        -annotate 0 "Harbour at Dawn" "$folder/Harbour at Dawn.jpg"
    convert -seed 7 -size 800x600 plasma:orange-purple "$folder/Sunset Walk.jpg"
    head -c 4000000 /dev/urandom >"$folder/Harbour Festival.mov"
}

# The whole walk in a fresh trial folder (TRIAL), which stays.
trial_walk() {
    trial_folder
    trap end_trial EXIT
    cat >"$TRIAL/service-script" <<'SCRIPT'
# The new account waits for a parent's approval through two checks of three seconds each.
on 100 times 2 delay 3000 reply <root><ITEM name="SESSIONKEY">0</ITEM></root>
# The service knows the channel's title when the new-media wizard asks about a file of it.
on 119 always reply <root><ITEM name="TITLE">My Netcast</ITEM></root>
SCRIPT
    trial_start_service --script "$TRIAL/service-script"
    trial_settings "$BASE"
    sample_media
    start_transmitter

    local status console menu
    sign_up
    status=$(window "Brisvane Transmitter" 60)
    console=$(window "Brisvane My Channels Console" 30)
    sleep 3
    shot_status status-window "$status"
    menu=$(status_menu "$status")
    shot status-menu "$status" "$menu"
    keys "$menu" Escape

    channel_wizard "$status"
    channels_console "$console"
    new_media
    upload_and_message "$status"
    about_box "$status"
    missing_folder
    exit_transmitter "$status" exit
    sign_in_again
}

# On a desktop without a web browser (a private X server has none) the page a first start opens is named in a
# box, which a person answers; with a browser the page opens and no box comes.
no_browser_box() {
    local id
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^No Web Browser" 2>/dev/null | tail -n 1) || true
        if [ -n "$id" ]; then
            shot no-browser "$id"
            keys "$id" Return
            gone "$id"
            return 0
        fi
        xdotool search --onlyvisible --name "^Brisvane: Sign Up or Sign In" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
}

# The sign-in window, the form of a new account (first without the birth date) and the wait for approval.
sign_up() {
    local signin account box
    no_browser_box
    signin=$(window "Brisvane: Sign Up or Sign In" 60)
    shot sign-in "$signin"
    click "$signin" 144 49
    account=$(window "Create New Brisvane Account")
    typein "$account" "Ann"
    keys "$account" Tab
    typein "$account" "Example"
    keys "$account" Tab
    typein "$account" "ann@example.test"
    keys "$account" Tab
    typein "$account" "ann@example.test"
    keys "$account" Tab
    typein "$account" "secret"
    keys "$account" Tab
    typein "$account" "secret"
    shot account "$account"
    click "$account" -145 -22
    box=$(window "PROBLEM")
    shot account-birth-date "$account" "$box"
    keys "$box" Return
    gone "$box"
    typein "$account" "04121990"
    click "$account" -145 -22
    shot approval "$(window "Checking for Parental Verification")"
}

# The channel wizard on "My Netcast", panel after panel, to its filled invitation and Finish.
channel_wizard() {
    local wizard image preview
    keys "$(status_menu "$1")" c
    wizard=$(window "Brisvane Channel Wizard" 60)
    shot chanwiz-1-welcome "$wizard"
    keys "$wizard" alt+n
    click "$wizard" 435 129
    typein "$wizard" "$TRIAL/My Netcast"
    keys "$wizard" Return
    shot chanwiz-2-select-folder "$wizard"
    keys "$wizard" alt+n
    sleep 2
    keys "$wizard" Tab
    typein "$wizard" "Pictures and films from our harbour town."
    shot chanwiz-3-describe-channel "$wizard"
    keys "$wizard" alt+n
    click "$wizard" 67 164
    shot chanwiz-4-media-list "$wizard"
    keys "$wizard" alt+n
    click "$wizard" 215 356
    typein "$wizard" "The boats come in as the sun rises."
    shot chanwiz-5-media-item "$wizard"
    keys "$wizard" alt+n
    click "$wizard" 215 356
    typein "$wizard" "The brass band on the quay."
    keys "$wizard" alt+n
    click "$wizard" 215 356
    typein "$wizard" "Along the cliffs at the end of the day."
    keys "$wizard" alt+s
    click "$wizard" 200 156
    typein "$wizard" "bob@example.test; carol@example.test"
    click "$wizard" 425 156
    shot chanwiz-6-invite-subscribers "$wizard"
    keys "$wizard" alt+n
    sleep 1
    shot chanwiz-7-personalize-invitation "$wizard"
    click "$wizard" 190 282
    image=$(window "Change Representative Image")
    shot chanwiz-8-change-image "$image"
    keys "$image" Escape
    gone "$image"
    click "$wizard" 59 534
    preview=$(window "Preview Invitation")
    shot chanwiz-9-preview-invitation "$preview"
    keys "$preview" Return
    gone "$preview"
    keys "$wizard" alt+f
    gone "$wizard"
}

# The console with the new channel, and the question before a channel is removed (answered No).
channels_console() {
    local console=$1 question
    sleep 2
    click "$console" 37 133
    shot console "$console"
    click "$console" 126 79
    question=$(window "Stop Netcasting?")
    shot console-stop-netcasting "$console" "$question"
    keys "$question" Escape
    gone "$question"
}

# A new file in the netcast folder: the bubble, answered Modify, and the new-media wizard.
new_media() {
    local bubble wizard
    convert -seed 11 -size 900x600 plasma:skyblue-navy "$TRIAL/My Netcast/Night Ferry.jpg"
    bubble=$(window "brv message popup" 60)
    shot bubble-new-media "$bubble"
    click "$bubble" 90 -15
    gone "$bubble"
    wizard=$(window "Brisvane New Media Wizard" 30)
    keys "$wizard" Tab
    typein "$wizard" "The last ferry crossing the bay."
    shot new-media-wizard "$wizard"
    keys "$wizard" alt+f
    gone "$wizard"
}

# The service asks for the film, slowly enough for the status window to show it on its way, and sends a
# message; then the message as the user reads it and the message center.
upload_and_message() {
    local status=$1 key upload read center
    key=$(file_key "Harbour Festival.mov")
    upload="$TRIAL/uploads/upload-$key.bin"
    service "on 111 always delay 1500 protocol"
    service "poll 1 13 $key&&1|0"
    # The status window shows the upload at its next tick once the responder reports it.
    if uploading 40; then
        sleep 1.5
        shot_status status-window-upload "$status"
    else
        echo "trial: the responder did not report the upload in progress" >&2
    fi
    for _ in $(seq 600); do
        cmp -s "$upload" "$TRIAL/My Netcast/Harbour Festival.mov" && break
        sleep 0.1
    done
    cmp -s "$upload" "$TRIAL/My Netcast/Harbour Festival.mov" || fail "the film did not arrive whole"
    service "poll 2 19 501||2||||$BASE/news.asp||Read the news||Your channel is live||Your channel My Netcast is now live. Subscribers can follow it from today."
    request_done 2
    sleep 6
    shot_status status-window-message "$status"
    click "$status" 40 182
    read=$(window "Brisvane Message")
    shot message-read "$read"
    keys "$read" alt+s
    gone "$read"
    keys "$(status_menu "$status")" Down Down Down Return
    center=$(window "Brisvane Message Center")
    shot message-center "$center"
    keys "$center" Return
    gone "$center"
}

# The About box and the details of the transmitter.
about_box() {
    local about details
    keys "$(status_menu "$1")" h a
    about=$(window "About the Brisvane Transmitter")
    shot about "$about"
    keys "$about" alt+m
    details=$(window "Transmitter Details")
    shot transmitter-details "$details"
    keys "$details" alt+o
    gone "$details"
    keys "$about" Escape
    gone "$about"
}

# The netcast folder moved away: the folder-change bubble, answered Modify, and the review of the folder.
missing_folder() {
    local bubble review
    mv "$TRIAL/My Netcast" "$TRIAL/My Netcast (moved)"
    bubble=$(window "brv message popup" 60)
    shot bubble-folder-change "$bubble"
    click "$bubble" 175 -15
    gone "$bubble"
    review=$(window "Folder Changes Detected" 30)
    shot folder-change-review "$review"
    keys "$review" Escape
    gone "$review"
}

# Exit, answered Yes (with a picture of the question by the name given): every program of the system ends.
exit_transmitter() {
    local status=$1 question
    keys "$(status_menu "$status")" x
    question=$(window "Exit")
    [ -z "${2:-}" ] || shot "$2" "$status" "$question"
    keys "$question" alt+y
    all_ended
}

# The next start: the service refuses the stored sign-in (the password was changed on its web site), so the
# sign-in window asks; a mistyped password first, then the right one.
sign_in_again() {
    local signin box status
    service "on /brv/svcchecklogin.asp times 2 reply <root><ITEM name=\"OK\">2</ITEM></root>"
    start_transmitter
    signin=$(window "Brisvane: Sign Up or Sign In" 60)
    click "$signin" 188 116
    typein "$signin" "ann@example.test"
    keys "$signin" Tab
    typein "$signin" "secret"
    shot sign-in-filled "$signin"
    keys "$signin" Return
    box=$(window "Sign-In Not Correct")
    shot sign-in-not-correct "$signin" "$box"
    keys "$box" Return
    gone "$box"
    typein "$signin" "ann@example.test"
    keys "$signin" Tab
    typein "$signin" "new secret"
    keys "$signin" Return
    gone "$signin"
    status=$(window "Brisvane Transmitter" 60)
    exit_transmitter "$status"
}
