#!/usr/bin/env bash
# A font for every script of the pages in other languages (Noto's core fonts, and Droid Sans Fallback for
# Chinese, Japanese and Korean), for the tests and the page hold bench: Debian's packages fetched with
# apt-get download and unpacked into FOLDER, with a font configuration of their own (FOLDER/fc-scripts/
# fonts.conf) that sees the machine's fonts and those; and the same with GNU FreeFont beside them
# (FOLDER/fc-free/fonts.conf), whose regular faces shape many scripts its bold and italic faces do not.
# Nothing is installed for the machine, so everything else keeps its stock fonts. FOLDER is BRV_BENCH_FONTS,
# /var/cache/brv-bench-fonts when unset. As root or through sudo; makes only the configurations not there.
set -euo pipefail

fonts="${BRV_BENCH_FONTS:-/var/cache/brv-bench-fonts}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# unpack FOLDER PACKAGE...: each package fetched once and unpacked into FOLDER.
unpack() {
    local into="$1"
    shift
    $sudo mkdir -p "$fonts/packages" "$into"
    [ -n "$(apt-cache policy "$@" | grep Candidate: | grep -v none)" ] || $sudo apt-get update -q
    local package
    for package in "$@"; do
        ls "$fonts/packages/${package}"_*.deb >/dev/null 2>&1 ||
            (cd "$fonts/packages" && $sudo apt-get download -q "$package")
        $sudo dpkg-deb -x "$fonts/packages/${package}"_*.deb "$into"
    done
}

# configure SET FOLDER...: a configuration that sees the machine's fonts and those in the folders.
configure() {
    local set="$1"
    shift
    $sudo mkdir -p "$fonts/fc-$set"
    {
        echo '<?xml version="1.0"?>'
        echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
        echo '<fontconfig>'
        echo '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
        local folder
        for folder in "$@"; do
            echo "  <dir>$folder/usr/share/fonts</dir>"
        done
        echo "  <cachedir>$fonts/fc-$set/cache</cachedir>"
        echo '</fontconfig>'
    } | $sudo tee "$fonts/fc-$set/fonts.conf.new" >/dev/null
    $sudo env FONTCONFIG_FILE="$fonts/fc-$set/fonts.conf.new" fc-cache -f
    $sudo mv "$fonts/fc-$set/fonts.conf.new" "$fonts/fc-$set/fonts.conf"
}

if [ ! -f "$fonts/fc-scripts/fonts.conf" ]; then
    unpack "$fonts/files" fonts-noto-core fonts-droid-fallback
    configure scripts "$fonts/files"
fi
if [ ! -f "$fonts/fc-free/fonts.conf" ]; then
    unpack "$fonts/files-free" fonts-freefont-ttf
    configure free "$fonts/files" "$fonts/files-free"
fi
