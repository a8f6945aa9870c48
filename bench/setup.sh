#!/usr/bin/env bash
# Installs the reference tools the thumbnail bench compares with: ImageMagick's mogrify and libvips'
# vipsthumbnail (Debian 12), as root or through sudo.
set -euo pipefail

packages=(imagemagick libvips-tools)
if dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c "ok installed" | grep -qx "${#packages[@]}"; then
    exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${packages[@]}"
