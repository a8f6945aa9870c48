#!/usr/bin/env bash
# A font for every script of the pages in other languages (Noto's core fonts, and Droid Sans Fallback for
# Chinese, Japanese and Korean), for the tests and the page hold bench: Debian's packages fetched with
# apt-get download and unpacked into FOLDER, with a font configuration of their own (FOLDER/fc-scripts/
# fonts.conf) that sees the machine's fonts and those. Nothing is installed for the machine, so everything
# else keeps its stock fonts. FOLDER is BRV_BENCH_FONTS, /var/cache/brv-bench-fonts when unset. As root or
# through sudo; does nothing when the font configuration is there.
set -euo pipefail

fonts="${BRV_BENCH_FONTS:-/var/cache/brv-bench-fonts}"
[ -f "$fonts/fc-scripts/fonts.conf" ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
packages=(fonts-noto-core fonts-droid-fallback)
$sudo mkdir -p "$fonts/packages" "$fonts/files" "$fonts/fc-scripts"
[ -n "$(apt-cache policy "${packages[@]}" | grep Candidate: | grep -v none)" ] || $sudo apt-get update -q
(cd "$fonts/packages" && $sudo apt-get download -q "${packages[@]}")
for package in "$fonts"/packages/*.deb; do
    $sudo dpkg-deb -x "$package" "$fonts/files"
done
$sudo tee "$fonts/fc-scripts/fonts.conf" >/dev/null <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$fonts/files/usr/share/fonts</dir>
  <cachedir>$fonts/fc-scripts/cache</cachedir>
</fontconfig>
CONF
$sudo env FONTCONFIG_FILE="$fonts/fc-scripts/fonts.conf" fc-cache -f
