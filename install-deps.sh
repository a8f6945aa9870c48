#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (Debian 12), as root or through sudo.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6sql6-sqlite libsqlite3-dev qtkeychain-qt6-dev
    libfreeimage-dev libpng-dev libzip-dev libcurl4-openssl-dev libgumbo-dev libfontconfig-dev libfreetype-dev
    googletest libgtest-dev libgmock-dev
    dbus tzdata
    xvfb openbox x11-utils fonts-dejavu-core libxcb1-dev
    # The README's trial run and its screenshots drive the windows and grab them.
    xdotool imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A font for every script, which the tests of pages in other languages see through a font configuration of
# their own: unpacked beside the machine's fonts, not installed for the machine.
"$(dirname "$0")/tests/support/script-fonts.sh"
