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
# from BRV_BENCH_FONTS too. "scripts", a font for each script of the pages, is the tests' too; bench/font-sets.sh
# makes the others, desktops of many fonts.
fonts="${BRV_BENCH_FONTS:-/var/cache/brv-bench-fonts}"
BRV_BENCH_FONTS="$fonts" "$(dirname "$0")/../tests/support/script-fonts.sh"
if [ ! -f "$fonts/fc-big/fonts.conf" ]; then
    $sudo sh "$(dirname "$0")/font-sets.sh" "$fonts"
fi
