#!/usr/bin/env bash
# Installs the reference tools the thumbnail bench compares with: ImageMagick's mogrify and libvips'
# vipsthumbnail (Debian 12), and the font sets of the page hold bench's pages in other languages, as root or
# through sudo.
set -euo pipefail

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
packages=(imagemagick libvips-tools)
if ! dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c "ok installed" | grep -qx "${#packages[@]}"; then
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${packages[@]}"
fi

# The font sets of the page hold bench's pages in other languages, seen only by its kinds of each set through a
# font configuration of the bench's own (fc-<set>/fonts.conf): unpacked into a folder of their own, not
# installed for the machine, so everything else keeps the machine's stock fonts. The bench reads the folder
# from BRV_BENCH_FONTS too. "scripts" holds a font for each script of the pages; bench/font-sets.sh makes the
# others, desktops of many fonts.
fonts="${BRV_BENCH_FONTS:-/var/cache/brv-bench-fonts}"
if [ ! -f "$fonts/fc-scripts/fonts.conf" ]; then
    $sudo mkdir -p "$fonts/packages" "$fonts/files" "$fonts/fc-scripts"
    [ -n "$(apt-cache policy fonts-noto-core | grep Candidate: | grep -v none)" ] || $sudo apt-get update -q
    (cd "$fonts/packages" && $sudo apt-get download -q fonts-noto-core fonts-droid-fallback)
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
fi
if [ ! -f "$fonts/fc-big/fonts.conf" ]; then
    $sudo sh "$(dirname "$0")/font-sets.sh" "$fonts"
fi
