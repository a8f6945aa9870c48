#!/usr/bin/env bash
# Installs the reference tool the upload bench compares with: curl (Debian 12), as root or through sudo.
set -euo pipefail

dpkg-query -W -f='${Status}' curl 2>/dev/null | grep -q "ok installed" && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends curl
